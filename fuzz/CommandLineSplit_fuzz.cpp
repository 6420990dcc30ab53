#include "shell/CommandLineSplit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"

namespace {

bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

// The arguments a line without quotes must give: its blank-separated words,
// the first one (the program) dropped.
std::vector<std::u16string> Words(std::u16string_view line) {
  std::vector<std::u16string> words;
  std::u16string word;
  bool inWord = false;
  for (const char16_t c : line) {
    if (IsBlank(c)) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes a character, so every UTF-16 unit, lone surrogates too, occurs.
  std::u16string line;
  for (std::size_t i = 0; i + 1 < size; i += 2) line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  const std::vector<std::u16string> arguments = rivulist::SplitCommandLine(line);
  std::size_t total = 0;
  for (const std::u16string& argument : arguments) {
    // Every quote is consumed by the quoting rules.
    FUZZ_CHECK(argument.find(u'"') == std::u16string::npos);
    total += argument.size();
  }
  FUZZ_CHECK(total <= line.size());

  // Without quotes, a blank always separates and arguments are the words.
  if (line.find(u'"') == std::u16string::npos) FUZZ_CHECK(arguments == Words(line));

  // Quoting every argument whole gives the same arguments back: blanks
  // inside quotes belong to the argument, and "" alone is an empty one.
  std::u16string quoted = u"program";
  for (const std::u16string& argument : arguments) quoted += u" \"" + argument + u"\"";
  FUZZ_CHECK(rivulist::SplitCommandLine(quoted) == arguments);
  return 0;
}
