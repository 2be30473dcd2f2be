#pragma once
// Included first when the host is built or checked with clang (fuzzing, clang-tidy): clang 16
// implements what libstdc++ 12's <expected> needs but still reports the older concepts level,
// which would hide std::expected.
#if defined(__clang__) && defined(__cpp_concepts) && __cpp_concepts < 202002L
#undef __cpp_concepts // NOLINT(bugprone-reserved-identifier)
#define __cpp_concepts 202002L // NOLINT(bugprone-reserved-identifier)
#endif
