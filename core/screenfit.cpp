/*
 * Takes the wider of two fixed layouts once left + width reaches 1024.
 */
#include "core/screenfit.h"

ScreenFit FitToDesktop(int left, int width) {
    if (left + width < 1024) {
        return {800, 0, 792, 60};
    }
    return {1024, 0, 1016, 78};
}
