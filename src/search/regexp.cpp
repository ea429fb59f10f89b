#define PCRE2_CODE_UNIT_WIDTH 16
#include "search/regexp.h"

#include "dictionary/encoding.h"

#include <pcre2.h>

namespace tovanel::search {

namespace {

// Enough for any ordinary pattern over the whole dictionary; memory is taken only as used.
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 64 * 1024 * 1024;

std::string ErrorText(int code) {
  PCRE2_UCHAR16 buffer[256];
  const int n = pcre2_get_error_message(code, buffer, 256);
  if (n < 0) return "regular expression error " + std::to_string(code);
  return dictionary::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)));
}

}  // namespace

struct TRegExp::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* match_context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  int group_count = 0;

  ~Compiled() {
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(match_context);
    pcre2_match_data_free(match_data);
    pcre2_code_free(code);
  }
};

TRegExp::TRegExp() = default;
TRegExp::~TRegExp() = default;

void TRegExp::SetPattern(std::u16string_view pattern) {
  m_pattern = pattern;
  m_compiled.reset();
}

void TRegExp::SetGlobal(bool global) { m_global = global; }

void TRegExp::SetMultiline(bool multiline) {
  m_multiline = multiline;
  m_compiled.reset();
}

void TRegExp::Compile() {
  auto compiled = std::make_unique<Compiled>();
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw std::bad_alloc();
  // "$" before the CR of CR LF; "." matches neither CR nor LF.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  // The component's grammar is ECMAScript's: \uHHHH, "[]" and "[^]", unset back-references
  // matching empty. No UTF mode: like the component, the engine matches UTF-16 code units.
  uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if (m_multiline) options |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(m_pattern.data()), m_pattern.size(),
                                 options, &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  if (compiled->code == nullptr) {
    throw RegExpError(ErrorText(error_code) + " at offset " + std::to_string(error_offset));
  }
  // Without the JIT the interpreter runs the same pattern, only slower.
  const bool jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
  compiled->match_data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  compiled->match_context = pcre2_match_context_create(nullptr);
  if (compiled->match_data == nullptr || compiled->match_context == nullptr) {
    throw std::bad_alloc();
  }
  if (jit) {
    compiled->jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (compiled->jit_stack == nullptr) throw std::bad_alloc();
    pcre2_jit_stack_assign(compiled->match_context, nullptr, compiled->jit_stack);
  }
  uint32_t capture_count = 0;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  compiled->group_count = static_cast<int>(capture_count);
  m_compiled = std::move(compiled);
}

MatchCollection TRegExp::Execute(std::shared_ptr<const std::u16string> subject) {
  if (!m_compiled) Compile();
  const Compiled& c = *m_compiled;
  const auto* text = reinterpret_cast<PCRE2_SPTR16>(subject->data());
  const std::size_t length = subject->size();
  std::vector<MatchSpan> spans;
  std::size_t offset = 0;
  uint32_t options = 0;
  for (;;) {
    const int rc =
        pcre2_match(c.code, text, length, offset, options, c.match_data, c.match_context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) throw RegExpError(ErrorText(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.match_data);
    MatchSpan span;
    span.start = ovector[0];
    span.end = ovector[1];
    if (span.end < span.start) throw RegExpError("match ends before it starts (\\K)");
    if (c.group_count > 0 && ovector[2] != PCRE2_UNSET) {
      span.group_start = ovector[2];
      span.group_end = ovector[3];
    }
    spans.push_back(span);
    if (!m_global) break;
    // After an empty match, look for a non-empty one at the same place before moving on;
    // the engine itself never starts a match between the CR and LF of a line break.
    offset = span.end;
    options = span.start == span.end ? PCRE2_NOTEMPTY_ATSTART : 0;
  }
  return MatchCollection(std::move(subject), std::move(spans), c.group_count);
}

Match MatchCollection::Item(std::size_t index) const {
  const MatchSpan& span = m_spans.at(index);
  const std::u16string_view subject(*m_subject);
  std::u16string_view first;
  if (span.group_start != MatchSpan::kUnset) {
    first = subject.substr(span.group_start, span.group_end - span.group_start);
  }
  return Match(subject.substr(span.start, span.end - span.start), span.start,
               SubMatches(m_group_count, first));
}

}  // namespace tovanel::search
