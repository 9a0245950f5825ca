/*
 * Reduces a keystroke to a digit, Backspace or the discarding 0.
 */
#include "core/digitkey.h"

char DigitKeyFilter(char key) {
    if ((key >= '0' && key <= '9') || key == '\b') {
        return key;
    }
    return '\0';
}
