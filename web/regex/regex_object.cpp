#define PCRE2_CODE_UNIT_WIDTH 8
#include "web/regex/regex_object.h"

#include <pcre2.h>

#include <cstring>
#include <vector>

#include "web/text/gbk.h"

namespace vidorra {

struct RegexObject::Engine {
  std::string pattern;         // as given, GBK
  pcre2_code* code = nullptr;  // null when the pattern was rejected
  bool global = true;
  int groups = 0;
  ~Engine() { pcre2_code_free(code); }
};

struct RegexObject::MatchList {
  std::string subject;  // the subject as UTF-8; offsets point into it
  int groups = 0;
  std::vector<PCRE2_SIZE> offsets;  // (groups + 1) start/end pairs per match
  int count() const { return static_cast<int>(offsets.size() / (2 * (groups + 1))); }
};

namespace {

std::string_view untilZero(std::string_view s) {
  const void* z = std::memchr(s.data(), 0, s.size());
  return z ? s.substr(0, static_cast<const char*>(z) - s.data()) : s;
}

std::string toUtf8(std::string_view gbk) { return utf8FromGbk(gbk); }

std::string toGbk(std::string_view utf8) { return gbkFromUtf8(utf8); }

// Per-thread match resources: the JIT stack (large, so that a capture of
// a whole page does not run out of it) and the match context that hands
// it to the JIT.
struct MatchResources {
  pcre2_jit_stack* stack = nullptr;
  pcre2_match_context* context = nullptr;
  MatchResources() {
    context = pcre2_match_context_create(nullptr);
    stack = pcre2_jit_stack_create(64 * 1024, 64 * 1024 * 1024, nullptr);
    if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~MatchResources() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
  }
  MatchResources(const MatchResources&) = delete;
  MatchResources& operator=(const MatchResources&) = delete;
};

MatchResources& matchResources() {
  thread_local MatchResources resources;
  return resources;
}

// One match attempt: JIT first; when the JIT runs out of its stack the
// interpreter, which keeps its backtracking frames on the heap, tries the
// same position again. A resource error is never taken as "no match".
int matchAt(const pcre2_code* code, std::string_view subject, PCRE2_SIZE start, uint32_t options,
            pcre2_match_data* data) {
  MatchResources& res = matchResources();
  const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = pcre2_match(code, s, subject.size(), start, options, data, res.context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, s, subject.size(), start, options | PCRE2_NO_JIT, data, res.context);
  }
  return rc;
}

// Length of the UTF-8 character starting at s[i] (the subject is valid).
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

}  // namespace

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;

namespace {

// Compiles a GBK pattern with the rules of ECMAScript regular expressions
// on top of PCRE2: \uhhhh escapes, [] and [^] classes, a back reference to
// an unset group matches empty, "$" only at the very end unless multiline;
// line feed is the only line break, so "." takes carriage returns. The
// engine's code is null when the pattern is rejected.
std::shared_ptr<RegexObject::Engine> compileEngine(std::string_view pattern, bool caseSensitive, bool multiline,
                                                   bool global) {
  auto engine = std::make_shared<RegexObject::Engine>();
  engine->pattern.assign(untilZero(pattern));
  engine->global = global;
  uint32_t options =
      PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
  options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  if (!caseSensitive) options |= PCRE2_CASELESS;

  const std::string utf8Pattern = toUtf8(engine->pattern);
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (!cctx) return engine;
  pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  engine->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()), utf8Pattern.size(), options, &error,
                               &errorOffset, cctx);
  pcre2_compile_context_free(cctx);
  if (!engine->code) return engine;
  pcre2_jit_compile(engine->code, PCRE2_JIT_COMPLETE);  // interpreter when JIT is unavailable
  uint32_t captures = 0;
  pcre2_pattern_info(engine->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  engine->groups = static_cast<int>(captures);
  return engine;
}

// Hands each match of the engine's pattern in the UTF-8 subject (every one
// when global, else the first) to onMatch as (groups + 1) start/end pairs,
// PCRE2_UNSET for a group that took no part. False when a match attempt
// fails.
template <class OnMatch>
bool forEachMatchOf(const RegexObject::Engine& engine, std::string_view subject, OnMatch onMatch) {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(engine.code, nullptr);
  if (!data) return false;
  const std::size_t pairs = static_cast<std::size_t>(engine.groups) + 1;
  std::vector<PCRE2_SIZE> offsets(2 * pairs);
  const std::size_t size = subject.size();
  PCRE2_SIZE start = 0;
  // The subject is UTF-8 made by our own conversion, valid by construction.
  const uint32_t matchOptions = PCRE2_NO_UTF_CHECK;
  bool failed = false;
  while (start <= size) {
    const int rc = matchAt(engine.code, subject, start, matchOptions, data);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      failed = true;
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const uint32_t available = pcre2_get_ovector_count(data);
    for (std::size_t i = 0; i < pairs; ++i) {
      const bool set = i < available && static_cast<int>(i) < rc;
      offsets[2 * i] = set ? ov[2 * i] : PCRE2_UNSET;
      offsets[2 * i + 1] = set ? ov[2 * i + 1] : PCRE2_UNSET;
    }
    onMatch(offsets.data());
    if (!engine.global) break;
    // After an empty match the next search starts one character after it
    // (it may lie past the place this search began).
    PCRE2_SIZE next = std::max(ov[1], start);
    if (ov[1] <= ov[0]) {
      const PCRE2_SIZE at = std::max(ov[0], start);
      if (at >= size) break;
      next = at + utf8Length(subject, at);
    }
    start = next;
  }
  pcre2_match_data_free(data);
  return !failed;
}

}  // namespace

bool RegexObject::execute(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                          bool global) {
  engine_.reset();
  matches_.reset();
  subject_.assign(untilZero(subject));

  auto engine = compileEngine(pattern, caseSensitive, multiline, global);
  engine_ = engine;
  if (!engine->code) return false;

  auto list = std::make_shared<MatchList>();
  list->subject = toUtf8(subject_);
  list->groups = engine->groups;
  const std::size_t pairs = static_cast<std::size_t>(engine->groups) + 1;
  const bool done = forEachMatchOf(*engine, list->subject, [&list, pairs](const PCRE2_SIZE* match) {
    list->offsets.insert(list->offsets.end(), match, match + 2 * pairs);
  });
  if (!done) return false;
  matches_ = std::move(list);
  return true;
}

CompiledPattern::CompiledPattern(std::string_view pattern, bool caseSensitive, bool multiline)
    : engine_(compileEngine(pattern, caseSensitive, multiline, true)) {}

CompiledPattern::~CompiledPattern() = default;

bool CompiledPattern::valid() const { return engine_->code != nullptr; }

int CompiledPattern::groupCount() const { return engine_->groups; }

bool CompiledPattern::forEachMatch(std::string_view utf8Subject,
                                   const std::function<void(const std::size_t* offsets)>& onMatch) const {
  static_assert(PCRE2_UNSET == unset && sizeof(PCRE2_SIZE) == sizeof(std::size_t));
  return engine_->code && forEachMatchOf(*engine_, untilZero(utf8Subject), onMatch);
}

void RegexObject::noOperation() {}

std::string RegexObject::getPattern() const { return engine_ ? engine_->pattern : std::string(); }

std::string RegexObject::replace(std::string_view replacement) {
  if (!engine_ || !matches_) return subject_;
  const MatchList& list = *matches_;
  const std::string& s = list.subject;
  const std::string rep = toUtf8(untilZero(replacement));
  const std::size_t pairs = static_cast<std::size_t>(list.groups) + 1;
  auto group = [&](std::size_t m, std::size_t g) -> std::string_view {
    const PCRE2_SIZE b = list.offsets[(m * pairs + g) * 2], e = list.offsets[(m * pairs + g) * 2 + 1];
    if (b == PCRE2_UNSET || e < b) return {};
    return std::string_view(s).substr(b, e - b);
  };
  std::string out;
  out.reserve(s.size());
  std::size_t last = 0;
  const int count = list.count();
  for (int m = 0; m < count; ++m) {
    const PCRE2_SIZE b = list.offsets[m * pairs * 2], e = list.offsets[m * pairs * 2 + 1];
    if (b < last || e < b) continue;
    out.append(s, last, b - last);
    for (std::size_t i = 0; i < rep.size(); ++i) {
      if (rep[i] != '$' || i + 1 >= rep.size()) {
        out.push_back(rep[i]);
        continue;
      }
      const char c = rep[i + 1];
      if (c == '$') {
        out.push_back('$');
        ++i;
        continue;
      }
      if (c == '&') {
        out.append(s, b, e - b);
        ++i;
        continue;
      }
      if (c == '`') {
        out.append(s, 0, b);
        ++i;
        continue;
      }
      if (c == '\'') {
        out.append(s, e, std::string::npos);
        ++i;
        continue;
      }
      if (c >= '0' && c <= '9') {
        const int one = c - '0';
        if (i + 2 < rep.size() && rep[i + 2] >= '0' && rep[i + 2] <= '9') {
          const int two = one * 10 + (rep[i + 2] - '0');
          if (two >= 1 && two <= list.groups) {
            out.append(group(m, two));
            i += 2;
            continue;
          }
        }
        if (one >= 1 && one <= list.groups) {
          out.append(group(m, one));
          ++i;
          continue;
        }
      }
      out.push_back('$');
    }
    last = e;
  }
  out.append(s, last, std::string::npos);
  return toGbk(out);
}

int RegexObject::matchCount() const { return matches_ ? matches_->count() : 0; }

namespace {

// The zero-based character index of a UTF-8 offset, used as a byte
// position to search the GBK subject for the text; -2 when not found.
int positionOf(const std::string& utf8, PCRE2_SIZE offset, const std::string& gbkSubject, const std::string& text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < offset && i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++chars;
  }
  if (chars > gbkSubject.size()) return -2;
  const std::size_t found = gbkSubject.find(text, chars);
  return found == std::string::npos ? -2 : static_cast<int>(found);
}

}  // namespace

std::string RegexObject::matchText(int match, int* position) const {
  if (position) *position = -2;
  if (!matches_ || match < 1 || match > matches_->count()) return {};
  return groupText(*matches_, subject_, match, 0, position);
}

std::string RegexObject::subMatchText(int match, int group, int* position) const {
  if (position) *position = -2;
  if (!matches_ || match < 1 || match > matches_->count() || group < 1 || group > matches_->groups) {
    return {};
  }
  return groupText(*matches_, subject_, match, group, position);
}

std::string RegexObject::groupText(const MatchList& list, const std::string& subject, int match, int group,
                                   int* position) {
  const std::size_t base = (static_cast<std::size_t>(match - 1) * (list.groups + 1)) * 2;
  const PCRE2_SIZE b = list.offsets[base + 2 * group], e = list.offsets[base + 2 * group + 1];
  std::string text;
  if (b != PCRE2_UNSET && e >= b) text = toGbk(std::string_view(list.subject).substr(b, e - b));
  if (position) *position = positionOf(list.subject, list.offsets[base], subject, text);
  return text;
}

int RegexObject::subMatchCount() const { return matches_ && matches_->count() > 0 ? matches_->groups : 0; }

}  // namespace vidorra
