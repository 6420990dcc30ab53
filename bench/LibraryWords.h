#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/SeededRandom.h"

namespace rivulist::bench {

// A mix of plain ASCII, accented capitals and other scripts, so the case
// table is exercised as it is on a real library.
inline constexpr std::string_view kWords[] = {
    "Blue",   "night",  "River", "Échoes", "sun",    "Ångström", "Lights",  "Дорога", "Stone",
    "the",    "Heart",  "Città", "Ωmega",  "fire",   "Ballad",   "Östra",   "Rain",   "of",
    "Winter", "Ghosts", "Żywot", "Gold",   "danse",  "Éternel",  "Morning", "Tide",   "Nuit",
    "Glass",  "Ψυχή",   "Road",  "Über",   "Summer", "Shadow",   "Çağ",     "Wild",   "Echo",
};

// `count` words drawn from the list, separated by spaces.
inline std::string Words(rivulist::testing::SeededRandom& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += kWords[random.Below(std::size(kWords))];
  }
  return text;
}

}  // namespace rivulist::bench
