/*
 * A record's destructor stops its animation-clock fade; the record list is a function-local
 * static.
 */
#include "skin/skin_record.h"

#include "skin/animation_clock.h"

namespace vidorra::skin {

SkinRecord::~SkinRecord() { AnimationClock::instance().stop(this); }

std::vector<std::unique_ptr<SkinRecord>>& skinRecords() {
  static std::vector<std::unique_ptr<SkinRecord>> records;
  return records;
}

}  // namespace vidorra::skin
