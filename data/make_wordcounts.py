#!/usr/bin/env python3
"""Derives the word-count lists wordlists/rus.txt and wordlists/eng.txt, from which the build
packs the ready word bases Ex/BaseRus.dat and Ex/BaseEng.dat.

The words come from the fortune texts of three Debian packages: fortunes-ru for Russian,
fortunes and fortunes-min for English (see wordlists/README for their licences). Install them
first (apt-get install fortunes fortunes-min fortunes-ru); the lists are committed, so a build
never needs them and this script only serves to make the lists again.

A text is cleaned the way the program cleans a text when it builds a word base: every
character but the small letters of the language and the hyphen becomes a space, and words of 3
to 30 characters remain. On top of that, for a base that ships:
  - the attribution line that closes a fortune ("-- Author") is left out;
  - a run of two or more hyphens separates words, and hyphens at either end of a word go;
  - Russian "ё" stays a letter of its own ("ещё", "ёлка"), as in the program's own bases;
  - English accented letters lose their accents, and an apostrophe ends a word ("it's" gives
    "it", and the "s" is too short); a negated contraction ("don't", "isn't") is left out
    whole, since its stem on its own ("isn", "doesn") is no word;
  - a word divided by a hyphen at a line end is joined again, spelled as it occurs elsewhere in
    the texts (without the hyphen, or with it); when it occurs nowhere else it is left out;
  - longer words than 30 characters are left out instead of being cut, and so are chains of
    more than three words joined by hyphens ("one-million-year-old");
  - crude words and slurs are left out (the stop-list below);
  - repeated fortunes count once, and fortunes are taken in a fixed pseudo-random order until
    about TARGET_WORDS words are counted, so that both bases are about the same size.

Output: one line "word count" per distinct word, UTF-8, the most frequent word first, words of
equal count in alphabetical order. The result depends only on the package contents.

usage: make_wordcounts.py [OUTPUT_DIR]    (default: wordlists/ beside this script)
"""

import hashlib
import os
import re
import subprocess
import sys
import unicodedata
from collections import Counter

TARGET_WORDS = 200_000
MIN_LENGTH = 3
MAX_LENGTH = 30
MAX_HYPHENS = 2
FORTUNE_DIR = "/usr/share/games/fortunes/"

RUS_LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
ENG_LETTERS = "abcdefghijklmnopqrstuvwxyz"

# Further words kept out of the bases, named by their SHA-256 digests so that this script does
# not spell them out.
LEFT_OUT = {
    "d887db09649dab0d83951d8d5d69b2e7d8bb70e79daa2a3a279b4fd6b8346cea",
    "83ae2f5a38db4ea1ec02e0210a84469fdc50dafe1b6a08a6d0904027baf6f32e",
    "ac05a7eb3b0e3ce2ba9c6e4a0e3efbcfe676aa1628bc3d9a80458d98eee56965",
}

# --- Stop-list -------------------------------------------------------------------------------
# A word is left out when it, or a piece of it between hyphens, equals one of EXACT, starts with
# one of PREFIXES, contains one of INSIDE or matches PATTERN, unless it is one of ALLOWED.
# Russian words are matched after "ё" has become "е".

ENG_STOP = {
    "exact": {
        "ass", "asses", "arse", "arses", "boob", "boobs", "boobies", "booby", "bollocks",
        "bugger", "buggers", "buggered", "buggery", "cock", "cocks", "cum", "cums", "dick",
        "dicks", "dyke", "dykes", "fag", "fags", "fart", "farts", "farted", "farting", "horny",
        "homo", "homos", "jism", "prick", "pricks", "queer", "queers", "retard", "retards",
        "retarded", "spaz", "tit", "tits", "titty", "titties", "turd", "turds", "shag",
        "shagged", "shagging", "knockers", "schlong", "wang", "wangs", "pecker", "peckers",
        "scrotum", "testicles", "butthead", "sodomize", "sodomy", "tranny", "trannies",
        "shemale", "twat", "twats", "bigass", "lameass", "fatass", "hardass", "kickass",
        # slurs
        "negro", "negroes", "negress", "negresses", "darky", "darkie", "darkies", "coon",
        "coons", "spic", "spics", "spick", "spicks", "wetback", "wetbacks", "beaner",
        "beaners", "kike", "kikes", "yid", "yids", "hymie", "heeb", "heebs", "wop", "wops",
        "dago", "dagos", "dagoes", "gook", "gooks", "chink", "chinks", "chinaman", "chinamen",
        "jap", "japs", "raghead", "ragheads", "towelhead", "towelheads", "paki",
        "pakis", "polack", "polacks", "honky", "honkies", "honkey", "redskin", "redskins",
        "squaw", "squaws", "injun", "injuns", "gyp", "gyps", "gypped", "gyppo", "mick",
        "micks", "kraut", "krauts", "wog", "wogs", "abo", "abos", "sambo", "sambos",
        "pickaninny", "pickaninnies", "halfbreed", "half-breed", "half-breeds", "mulatto",
        "mulattoes", "faggy", "fagot", "fagots", "lesbo", "lesbos", "gringo", "gringos",
    },
    "prefixes": (
        "asshole", "arsehole", "bastard", "bitch", "blowjob", "bullshit", "butthole",
        "cocksuck", "crap", "cunnilingus", "dickhead", "dildo", "douche", "fellatio",
        "goddam", "handjob", "masturbat", "orgasm", "porn", "pussy", "pussies", "skank", "slut",
        "whore", "wank", "jizz", "horniness",
    ),
    "inside": (
        "fuck", "shit", "cunt", "nigger", "nigga", "faggot", "motherf", "bitch", "piss",
        "whore", "cocksuck", "dumbass", "jackass", "smartass", "badass", "kiss-ass", "kissass",
    ),
    "pattern": None,
    "allowed": {"shitake", "shiitake", "craps", "crapshoot", "crapshoots", "crapshooter",
                "pussycat", "pussycats", "pussyfoot", "pussyfooting", "pussywillow"},
}

RUS_STOP = {
    "exact": {
        "хер", "хера", "херу", "хером", "нахер", "похер", "нахера", "похеру", "елда", "елды",
        "манда", "манды", "манде", "манду", "мандой", "сука", "суки", "суке", "суку", "сукой",
        "сук", "сучка", "сучки", "сучке", "сучку", "сучкой", "сучек", "сучонок", "педик",
        "педика", "педику", "педиком", "педике", "педики", "педиков", "педикам", "гомик",
        "гомика", "гомики", "гомиков", "гомиком", "мразь", "мрази", "мразью", "падла", "падлы",
        "падлу", "падлой", "гнида", "гниды", "гниду", "гнидой", "бля", "блин-бля", "целка",
        "жид", "жида", "жиду", "жидом", "жиде", "жиды", "жидам", "жидами", "жидах", "жидов",
        "жидяра", "жидята", "хач", "хачи", "хача", "хачей", "хачам", "хохол", "хохла", "хохлу",
        "хохлом", "хохле", "хохлы", "хохлов", "хохлам", "хохлами", "хохлах", "нигер", "нигера",
        "нигеры", "нигеров", "нигеру", "даун", "дауна", "дауны", "даунов", "чурка", "чурки",
        "чурке", "чурку", "чуркой", "чурок", "чуркам", "чурками", "москаль", "москали",
        "москаля", "москалей", "сиськи", "сиська", "сисек", "сиськами", "титьки", "титек",
        "жиденок", "жидовка", "жидовки", "жидовку", "жидовкой", "хохли", "титька", "титьку",
        "титькой", "негр", "негра", "негру", "негром", "негре", "негры", "негров", "неграм",
        "неграми", "неграх", "быдло", "быдла", "быдлу", "быдлом", "западло", "сучность",
        "минет", "минета", "минету", "минетом", "минете", "минеты",
    },
    "prefixes": (
        "мудак", "мудач", "мудил", "мудозвон", "сукин", "сучар", "сучий", "сучье", "сучья",
        "сучьи", "сучьего", "хачик", "черномаз", "чучмек", "пиндос", "кацап", "ниггер",
        "негритос", "узкоглаз", "хохлуш", "херов", "херн", "жидовск", "жидовств", "пидр",
        "шлюх", "шалав", "потаскух", "минетч", "дрочи", "дрочу", "дроче", "хую", "бля-",
        "похер", "москал", "оргазм", "мастурб", "онани", "порно", "порнуш", "фелляц",
        "куннилинг",
    ),
    "inside": (
        "хуй", "хуя", "хуе", "хуи", "пизд", "пезд", "бляд", "пидор", "пидар",
        "педераст", "педрил", "гандон", "гондон", "залуп", "мандавош", "мандовош", "жоп",
        "говн", "дерьм", "срак", "сран", "засер", "обосс", "обсер", "дроч", "курв", "трахат",
        "трахал", "трахн", "трахае", "трахаю", "трахан", "ебанат", "ебанут", "ебанько",
        "выеб", "ъеб", "уебищ", "уебан", "уебок", "мудозв", "мандят", "семяизв", "говеш",
        "засран", "обдриста", "дрист", "перде", "пердеж", "пердун", "пердит", "пердет",
        "пердел", "перднул", "пидарас", "пидорас", "шлюш", "блядск", "срал", "срать", "срут",
        "срет",
    ),
    # The root "еб" of "ебать" with its prefixes: "еб" itself is part of many harmless words
    # ("небо", "хлеб", "колебаться"), so it is caught only at the start of a word or after a
    # prefix.
    "pattern": re.compile(
        r"^(?:за|на|у|вы|до|про|по|пере|недо|раз|рас|при|от|об|под|вз|из)?"
        r"еб(?:а|у|л|н|и|е|ы|о|ш|ц|ч|к|с|т|ь|ищ)"),
    "allowed": {
        "страхуй", "страхуйте", "страхую", "страхуют", "страхуя", "страхуем", "страхуете",
        "страхует", "страхуешь", "страхуется", "страхуются", "застрахуй", "застрахую",
        "застрахует", "застрахуют", "перестрахуй", "перестрахуется", "застрахуйте",
        "подстрахуй", "подстрахую", "подстрахует", "подстрахуют", "перестрахуются",
    },
}

ATTRIBUTION = re.compile(r"^\s*(?:--|—|―)\s*\S")
NEGATED = re.compile(r"[a-z]+n['’]t(?![a-z])")
DASHES = re.compile(r"-{2,}")


def left_out(word):
    return hashlib.sha256(word.encode()).hexdigest() in LEFT_OUT


def is_crude(word, stop):
    """Whether the word, or a piece of it between hyphens, is on the stop-list ("ё" as "е")."""
    word = word.replace("ё", "е")
    pieces = word.split("-")
    return any(is_crude_piece(w, stop) for w in [word] + (pieces if len(pieces) > 1 else []))


def is_crude_piece(word, stop):
    if word in stop["allowed"]:
        return False
    if word in stop["exact"] or word.startswith(stop["prefixes"]):
        return True
    if any(inner in word for inner in stop["inside"]):
        return True
    return bool(stop["pattern"] and stop["pattern"].match(word))


# --- Reading the fortunes --------------------------------------------------------------------


def package_files(package):
    """The fortune text files of an installed package, in name order."""
    listing = subprocess.run(["dpkg-query", "-L", package], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    files = [
        path for path in listing
        if path.startswith(FORTUNE_DIR) and not path.endswith(".dat")
        and os.path.isfile(path) and not os.path.islink(path)
    ]
    if not files:
        sys.exit(f"{package}: no fortune files; is the package installed?")
    return sorted(files)


def decode(raw, russian):
    """UTF-8 where the bytes are valid UTF-8; otherwise KOI8-R or Windows-1251 for Russian,
    whichever reads as more small Cyrillic letters (running text is mostly small letters),
    and Latin-1 for English."""
    try:
        return raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        pass
    if not russian:
        return raw.decode("latin-1")
    candidates = [raw.decode(codec, errors="replace") for codec in ("koi8_r", "cp1251")]
    return max(candidates, key=lambda text: sum(text.count(c) for c in RUS_LETTERS))


def fortunes(path, russian):
    """The fortunes of a file, each a list of lines, without the closing attribution."""
    with open(path, "rb") as f:
        text = decode(f.read(), russian)
    text = text.replace("\r\n", "\n").replace("\r", "")
    entry = []
    for line in text.split("\n") + ["%"]:
        if line.strip() != "%":
            entry.append(line.rstrip())
            continue
        # The attribution is the last line that starts with a dash, where only indented lines
        # (its continuation) follow it.
        cut = len(entry)
        for i in range(len(entry) - 1, -1, -1):
            if ATTRIBUTION.match(entry[i]):
                cut = i
                break
            if entry[i] and not entry[i][0].isspace():
                break
        body = entry[:cut]
        if any(line.strip() for line in body):
            yield body
        entry = []


# --- Cleaning --------------------------------------------------------------------------------


class Language:

    def __init__(self, russian):
        self.russian = russian
        letters = RUS_LETTERS if russian else ENG_LETTERS
        self.keep = set(letters) | {"-"}
        self.stop = RUS_STOP if russian else ENG_STOP

    def clean_line(self, line):
        """The line lowered, with everything but letters and hyphens turned into spaces."""
        line = line.lower()
        if not self.russian:
            line = "".join(c for c in unicodedata.normalize("NFKD", line)
                           if not unicodedata.combining(c))
            line = NEGATED.sub(" ", line)
        line = "".join(c if c in self.keep else " " for c in line)
        return DASHES.sub(" ", line)

    def words_of(self, lines):
        """The words of a fortune, and the pairs (start, end) of words divided at a line end."""
        words, divided = [], []
        carried = None
        for line in lines:
            pieces = self.clean_line(line).split()
            if not pieces:
                continue
            if carried is not None:
                divided.append((carried, pieces[0].strip("-")))
                pieces = pieces[1:]
                carried = None
            if pieces and pieces[-1].endswith("-") and pieces[-1].strip("-"):
                carried = pieces.pop().strip("-")
            words.extend(piece.strip("-") for piece in pieces)
        if carried is not None:
            words.append(carried)
        return words, divided

    def usable(self, word):
        return (MIN_LENGTH <= len(word) <= MAX_LENGTH and word.count("-") <= MAX_HYPHENS
                and not left_out(word) and not is_crude(word, self.stop))


def count_words(packages, russian):
    language = Language(russian)
    seen, collected = set(), []
    for package in packages:
        for path in package_files(package):
            for lines in fortunes(path, russian):
                key = " ".join(" ".join(lines).lower().split())
                if key in seen:
                    continue
                seen.add(key)
                words, divided = language.words_of(lines)
                collected.append((hashlib.sha256(key.encode()).hexdigest(), words, divided))

    # Spellings of the whole texts, to join words divided at a line end.
    known = Counter(word for _, words, _ in collected for word in words)

    def joined(start, end):
        for word in (start + end, start + "-" + end):
            if known[word]:
                return word
        return None

    counts = Counter()
    total = 0
    for _, words, divided in sorted(collected, key=lambda entry: entry[0]):
        if total >= TARGET_WORDS:
            break
        taken = words + [w for w in (joined(s, e) for s, e in divided) if w is not None]
        for word in taken:
            if language.usable(word):
                counts[word] += 1
                total += 1
    return counts


def write_list(counts, path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for word, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
            f.write(f"{word} {count}\n")
    print(f"{path}: {sum(counts.values())} words, {len(counts)} distinct")


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1] if len(sys.argv) == 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "wordlists")
    os.makedirs(out_dir, exist_ok=True)
    write_list(count_words(["fortunes-ru"], russian=True), os.path.join(out_dir, "rus.txt"))
    write_list(count_words(["fortunes", "fortunes-min"], russian=False),
               os.path.join(out_dir, "eng.txt"))


if __name__ == "__main__":
    main()
