#include "core/catalogue.h"

const CharClass& CharClassFor(std::uint8_t code, Language language) {
    static constexpr CharClass kNone;
    const bool russian = language == Language::Russian;
    switch (code) {
        case kCodeABCsmall:
            return russian ? RusABCsmall : EngABCsmall;
        case kCodeABCbig:
            return russian ? RusABCbig : EngABCbig;
        case kCodeVowels:
            return russian ? RusVowels : EngVowels;
        case kCodeFigures:
            return Figures;
        case kCodeSymbols:
            return russian ? RusSymbols : EngSymbols;
        default:
            return kNone;
    }
}
