#include "core/catalogue.h"

#include "core/cp1251.h"

const CharClass& CharClassFor(std::uint8_t code, Language language) {
    static constexpr CharClass kNone;
    const bool russian = language == Language::Russian;
    switch (code) {
        case kCodeABCsmall:
        case kCodeHardLetters:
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

std::uint8_t NormalizeExerciseCode(long long value) {
    if ((value >= kCodeABCsmall && value <= kCodeWordLine) || value == kCodeHardLetters) {
        return static_cast<std::uint8_t>(value);
    }
    return kCodeUnknown;
}

std::optional<std::string> FontRecommendation(std::string_view face) {
    static const std::string kDesigned = "Lucida Console";
    if (face == kDesigned) {
        return std::nullopt;
    }
    // Lines are joined with a line feed and a carriage return, in that order.
    const std::string br = "\n\r";
    return cp1251::FromUtf8("По умолчанию, должен использоваться шрифт") + br +
           cp1251::FromUtf8(
               "\"Lucida Console\". У вас используется по умолчанию на эту программу") +
           br + cp1251::FromUtf8("шрифт: ") + std::string(face) +
           cp1251::FromUtf8(". Не хотите ли выбрать шрифт для") + br +
           cp1251::FromUtf8("использования его в программе.") + br +
           cp1251::FromUtf8(" Вы можете выбрать шрифт") +
           cp1251::FromUtf8("в любое время, выбрав его в \"Настройки\\Выбрать шрифт...\"") + br +
           cp1251::FromUtf8("Я рекомендую вам выбрать \"Lucida Console\", если он конечно") + br +
           cp1251::FromUtf8("установлен в вашей системе. Если его нет, то выбирайте любой из") +
           br + cp1251::FromUtf8("предоставленных (методом тыка - какой понравиться).");
}
