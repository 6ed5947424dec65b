// Declarations of the host's display library: work-part emphasis.
#pragma once

#if defined(_WIN32)
#if defined(KRV_DISPLAY_BUILD)
#define KRV_DISPLAY_API __declspec(dllexport)
#else
#define KRV_DISPLAY_API __declspec(dllimport)
#endif
#else
#define KRV_DISPLAY_API __attribute__((visibility("default")))
#endif

namespace KRV {
namespace Display {

/// Work-part emphasis: the work part drawn highlighted, the rest of the assembly dimmed.
class KRV_DISPLAY_API Emphasis {
public:
    static bool GetWorkPartEmphasis();
    static void SetWorkPartEmphasis(bool on);
};

}  // namespace Display
}  // namespace KRV
