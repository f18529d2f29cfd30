// The program's title, maker and version as the information windows show
// them.
#pragma once

inline constexpr const char* PROGRAM_TITLE = "TEZ Control";
inline constexpr const char* MAKER_NAME = "Korvan Zedededuro GmbH";
inline constexpr const char* VERSION_TEXT = "Version 3.06";
// The oldest source firmware this version works with, as the about window
// states it.
inline constexpr const char* FIRMWARE_TEXT = "For TEZ-Power Source > 3.07";
// The maker's notice, one line per label.
inline constexpr const char* NOTICE_LINE1 = "Copyright (c) Korvan Zedededuro GmbH.";
inline constexpr const char* NOTICE_LINE2 = "All rights reserved.";
