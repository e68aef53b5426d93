// tsm-make-lng LANGUAGE-ID IN.tsv OUT.lng: writes a language pack from a table of
// "id<TAB>text" lines (the form of res/strings.tsv; "\n" and "\t" for breaks).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop/Base/LanguagePack.h"
#include "desktop/Base/StringTable.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LANGUAGE-ID IN.tsv OUT.lng   (LANGUAGE-ID e.g. 0x0407)\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    // Base 0 lets strtoul read the prefix: "0x0407" and "1031" give the same id, while "0407" is
    // octal and gives 263.
    const unsigned long language = std::strtoul(argv[1], &end, 0);
    // An empty argument leaves end at its terminating null but yields 0, so the zero test refuses
    // it. The upper bound keeps the later cast to uint16_t lossless: 0x10000 would become 0.
    if (*end != '\0' || language == 0 || language > 0xFFFF) {
        std::fprintf(stderr, "not a language id: %s\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    LanguagePack pack;
    pack.languageId = static_cast<uint16_t>(language);
    pack.texts = CStringTable::Parse(text.str());
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << pack.Serialize();
    // Flushing here brings buffered write errors to light before success is reported; a failed
    // open is caught too, since the stream stays failed.
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%zu texts for language 0x%04lx\n", pack.texts.size(), language);
    return 0;
}
