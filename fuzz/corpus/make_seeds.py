#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/: realistic settings
files, word-list files and texts, in the input layout each target reads. Run it again after
changing a target's layout; the seeds are kept in the repository."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def cp(text):
    return text.encode("cp1251")


def utf8(text):
    return text.encode("utf-8")


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- inifile_fuzz: [names of two updates][value length][value][file] --------------------------

def ini_input(first, second, value, file_bytes):
    return bytes([first, second, len(value)]) + value + file_bytes


REAL = (b"[User]\r\nRus=1\r\nCodeProcess=8\r\nFont=Lucida Console\r\n"
        b"[Options]\r\nSound=1\r\nComma=0\r\nCommaPercents=30\r\n")
EXTRA = (b"; written by hand\r\n[Window]\r\nLeft=120\r\nTop=80\r\n\r\n"
         b"[Recent]\r\nFile1=C:\\Texts\\book.txt\r\nFile2=/home/user/book.txt\r\n")

write("inifile_fuzz", "real_with_extra_sections",
      ini_input(0, 1 << 2, b"0", EXTRA + REAL + b"[Colors]\r\nLine=$00FF00\r\n"))
write("inifile_fuzz", "options_first_lf_only",
      ini_input(1, 5 << 2 | 1, b"55", (b"[options]\ncomma=1\ncommapercents=0x20\n"
                                        b"[USER]\nrus=0\nfont=\n")))
write("inifile_fuzz", "byte_order_mark_and_no_last_line_end",
      ini_input(2 << 2, 3 << 2 | 1, cp("Курьер"), b"\xEF\xBB\xBF" + REAL.rstrip(b"\r\n")))
write("inifile_fuzz", "cyrillic_section_and_keys",
      ini_input(3 | 7 << 2, 3 | 7 << 2, b"1",
                cp("[Раздел]\r\nКлюч=значение\r\n[раздел]\r\nключ=2\r\n") + REAL))
write("inifile_fuzz", "mixed_line_ends_and_blanks",
      ini_input(0, 2 << 2, b" x \r\ny",
                b"\r\n  [ User ]  \r\n\t Rus \t= 0 \r[Options]\nSound=1\r\n\r\n\n   \nFont=a=b\r\n"))
write("inifile_fuzz", "duplicate_sections_and_keys",
      ini_input(0, 0, b"1", b"[User]\r\nRus=0\r\nrus=1\r\n[Other]\r\n[user]\r\nRus=5\r\n"))
write("inifile_fuzz", "long_value",
      ini_input(2 << 2, 2 << 2, b"f" * 200, REAL.replace(b"Lucida Console", b"F" * 3000)))
write("inifile_fuzz", "line_longer_than_a_key_line_may_be",
      ini_input(0, 1 << 2, b"1", b"[User]\r\nFont=" + b"w" * (64 * 1024) + b"\r\nRus=0\r\n"))
write("inifile_fuzz", "binary_around_the_sections",
      ini_input(1, 4 << 2 | 1, b"0", bytes(range(256)) + b"\r\n" + REAL + bytes(range(255, -1, -1))))

# --- wordfile_fuzz: [width][flags][percent][seed][cut][records] -------------------------------

def record(length_byte, chars=b""):
    chars = chars[:30]
    return bytes([length_byte]) + chars + b"\0" * (30 - len(chars))


WORDS = ["дом", "кот", "переход", "из-за", "кто-то", "лесу", "абв", "сад", "молоко",
         "электрификация", "жизнеспособность", "ёлка"]
PLAIN = b"".join(record(len(cp(w)), cp(w)) for w in WORDS)

write("wordfile_fuzz", "russian_words", bytes([60, 0, 30, 1, 200]) + PLAIN)
write("wordfile_fuzz", "punctuation_and_sentences", bytes([78, 3, 50, 7, 93]) + PLAIN * 3)
write("wordfile_fuzz", "length_bytes_above_30",
      bytes([78, 1, 100, 3, 40])
      + record(31, cp("а" * 30)) + record(200, b"x" * 30) + record(255, cp("я" * 30))
      + record(30, cp("б" * 30)) + PLAIN)
write("wordfile_fuzz", "empty_records_and_a_torn_last_one",
      bytes([60, 2, 0, 9, 31]) + record(0) * 4 + PLAIN + record(5, cp("слово"))[:17])
write("wordfile_fuzz", "narrow_line_long_words",
      bytes([8, 1, 255, 5, 62]) + b"".join(record(30, cp("р" * 30)) for _ in range(8)))
write("wordfile_fuzz", "english_words",
      bytes([78, 0, 30, 11, 124])
      + b"".join(record(len(w), w) for w in [b"hello", b"world", b"typing", b"keyboard"]))

# --- builder_fuzz: [language and small buffer][text] -------------------------------------------

RUSSIAN = ("Мороз и солнце; день чудесный!\r\nЕщё ты дремлешь, друг прелест-\r\n"
           "ный, пора, красавица, проснись: кто-то из-за леса--поля\r\nЁлка 2004 года.\r\n")
ENGLISH = "Hello, World! It's 2004.\r\nA hyphen-\r\nated word and don't--stop.\n"

write("builder_fuzz", "russian_windows1251_crlf", bytes([1 | 60 << 1]) + cp(RUSSIAN))
write("builder_fuzz", "russian_utf8_without_bom", bytes([1 | 12 << 1]) + utf8(RUSSIAN))
write("builder_fuzz", "russian_utf8_with_bom", bytes([1 | 3 << 1]) + b"\xEF\xBB\xBF" + utf8(RUSSIAN))
write("builder_fuzz", "english_lf_only", bytes([0 | 20 << 1]) + ENGLISH.replace("\r\n", "\n").encode())
write("builder_fuzz", "mixed_line_ends_and_ctrl_z",
      bytes([1 | 7 << 1]) + cp("пере-\r\n\r\nход\nдом\rкот\r\n12 34\n\r\nаб-\nв лесу\x1aпосле конца"))
write("builder_fuzz", "line_of_300_characters",
      bytes([1 | 100 << 1]) + cp(("слово " * 50) + "конецстроки\r\nдальше\r\n"))
write("builder_fuzz", "very_long_line_without_line_feed",
      bytes([1 | 127 << 1]) + cp("длинная строка " * 600))
write("builder_fuzz", "utf8_cut_at_the_prefix",
      bytes([1 | 2 << 1]) + utf8("яяяяяяяяяяяя ёжик\r\n") + "€ ∑ 😀".encode() + b"\xD0")


# --- owntext_fuzz: [keyboard, width and buffer][file] -----------------------------------------

def own_text(english, width, buffer_kind, file_bytes):
    return bytes([(1 if english else 0) | ((width - 1) << 1) | (buffer_kind << 6)]) + file_bytes


PROSE = ("«Мороз и солнце; день чудесный!» — Ещё ты дремлешь, друг прелестный…\n"
         "Пора, красавица, проснись:\n\nОткрой сомкнуты негой взоры\n")
write("owntext_fuzz", "russian_utf8_prose", own_text(False, 20, 3, utf8(PROSE)))
write("owntext_fuzz", "russian_cp1251_crlf_small_buffer",
      own_text(False, 12, 0, cp(PROSE.replace("\n", "\r\n"))))
write("owntext_fuzz", "english_with_cyrillic_words",
      own_text(True, 16, 1, utf8("It’s a «test» — with слова and\ttabs\u00a0here.\n\n\nEnd.")))
write("owntext_fuzz", "long_word_narrow_lines",
      own_text(True, 5, 2, b"a" * 40 + b" bb \xe2\x80\xa6\xe2\x80\xa6 cc"))
write("owntext_fuzz", "utf8_with_bom_and_broken_bytes",
      own_text(False, 32, 0, b"\xef\xbb\xbf" + utf8("при") + b"\xd0 \xff" + utf8("вет мир")))
