#include "core/screenfit.h"

ScreenFit FitToDesktop(int left, int width) {
    const int right_edge = left + width;
    if (right_edge < 1024) {
        return {800, 0, 792, 60};
    }
    return {1024, 0, 1016, 78};
}
