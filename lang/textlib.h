#pragma once
// What a language library holds: its text table and nothing else. The program loads the library by
// absolute path and looks these symbols up by name.
//
// Source of each table: lang/texts/<en|fr|es>.txt, UTF-8, one text per line "<number><TAB><text>",
// escapes \\ \n \r \t inside the text, every other byte literal (leading and trailing blanks count);
// lines starting with '#' and empty lines are ignored. The build stores the texts as Windows-1252.

extern "C" {

struct KvTextEntry {
    unsigned number;
    const char* text;  // Windows-1252, NUL-terminated
};
}

// Symbol names the loader looks up.
#define KV_TEXTLIB_MAGIC_SYMBOL "kv_text_library_magic"  // const char[]: KV_TEXTLIB_MAGIC
#define KV_TEXTLIB_MAGIC "KORVELLA-TEXTS-1"
#define KV_TEXTLIB_TABLE_SYMBOL "kv_texts"  // const KvTextEntry[], ascending numbers
#define KV_TEXTLIB_COUNT_SYMBOL "kv_text_count"  // const unsigned
