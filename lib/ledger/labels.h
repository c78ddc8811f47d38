#pragma once
// Names that must be unique among categories, and among tags: the key they are compared by, the
// errors a repeat fails with, and the colour each new category takes.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace tw {

// The duplicate errors carry these as their message: screens tell them apart from other
// failures by it (isDuplicateCategoryError), so the text is part of the contract.
inline constexpr std::string_view kErrDuplicateCategory = "ERR_DUPLICATE_CATEGORY";
inline constexpr std::string_view kErrDuplicateTag = "ERR_DUPLICATE_TAG";

// The title as uniqueness sees it: trimmed and lower-cased. Only Turkic locales lower-case
// differently ("I" is "ı" there, "İ" is "i").
std::string uniqueLabelKey(std::string_view title, std::string_view locale = {});

bool isDuplicateCategoryError(const Error& error);
bool isDuplicateTagError(const Error& error);

// Account colours offered by the editor, in its order; new categories take them in turn.
inline constexpr std::array<std::string_view, 46> kPresetAccountColors{
    "#E53935", "#FF1744", "#F50057", "#C2185B", "#AD1457", "#D500F9", "#8E24AA", "#6A1B9A", "#A8A3F6", "#651FFF",
    "#283593", "#282B6B", "#1565C0", "#1E88E5", "#2979FF", "#0277BD", "#00B0FF", "#00E5FF", "#00838F", "#00796B",
    "#1DE9B6", "#00E676", "#43A047", "#2E7D32", "#689F38", "#76FF03", "#F8FFA1", "#FFEA00", "#FFC400", "#FF9100",
    "#D84315", "#FF3D00", "#C62828", "#F8D5EE", "#F8BBD0", "#FFAB91", "#FFE082", "#C5E1A5", "#80DEEA", "#90CAF9",
    "#B39DDB", "#5D4037", "#78909C", "#455A64", "#263238", "#212121"};

// The colour of the category made when `existing` categories were there before; wraps around,
// also for negative counts.
std::string_view pickCategoryColor(long long existing);

}  // namespace tw
