// The replacement rule of the link path conversion, on its own.
#include <gtest/gtest.h>

#include <QString>

#include "maintenance/linkfolderrule.h"

namespace {

using kv::paths::endsInSeparator;
using kv::paths::holdsFolderText;
using kv::paths::replacedFolder;
using kv::paths::typedFolder;

// Each case runs through both functions, so that the test for a match and the replacement agree on
// what counts as one.
TEST(PathsRule, ReplacesTheFirstOccurrenceWhereverItIs) {
    struct Case {
        const char* why;
        const char* folder;
        const char* oldText;
        const char* newText;
        const char* after;
        bool held;
    };
    const Case cases[] = {
        {"first occurrence only", "D:\\OLD\\OLD\\", "OLD\\", "NEW\\", "D:\\NEW\\OLD\\", true},
        {"a match in the middle", "D:\\PHOTOS\\OLD\\", "OLD\\", "NEW\\", "D:\\PHOTOS\\NEW\\", true},
        {"no folder boundaries", "D:\\MYIMAGES\\", "IMAGES\\", "PICS\\", "D:\\MYPICS\\", true},
        {"case-insensitive, the new string's case kept", "d:\\myimages\\vercors\\", "d:\\MyImages\\",
         "E:\\MyImagesOnCD\\", "E:\\MyImagesOnCD\\VERCORS\\", true},
        {"c:\\ finds C:\\", "C:\\PHOTOS\\", "c:\\", "e:\\Pics\\", "e:\\Pics\\PHOTOS\\", true},
        {"relative folder without the string", "..\\IMAGES\\", "d:\\myimages\\", "E:\\X\\", "..\\IMAGES\\", false},
        {"no match: trimmed and upper-cased", "  d:\\Mixed\\Case\\  ", "X:\\", "Y:\\", "D:\\MIXED\\CASE\\", false},
        {"accented letters upper-cased as the tables do", "d:\\grotte\\\xC3\xA9t\xC3\xA9\\", "\xC3\x89T\xC3\x89\\",
         "Summer\\", "D:\\GROTTE\\Summer\\", true},
        {"the whole folder", "D:\\OLD\\", "d:\\old\\", "..\\Images\\", "..\\Images\\", true},
        {"empty folder", "", "OLD\\", "NEW\\", "", false},
        {"a text the tables cannot hold is found nowhere", "D:\\?\\", "\xE2\x82\xAC\xE2\x98\x83\\", "NEW\\", "D:\\?\\",
         false},
        {"web address stays what it is apart from case", "https://example.org/cave", "C:\\", "E:\\",
         "HTTPS://EXAMPLE.ORG/CAVE", false},
    };
    for (const Case& c : cases) {
        // The literals spell accented letters as UTF-8 bytes, so they have to be decoded as UTF-8
        // for the case rules to see whole letters.
        const QString folder = QString::fromUtf8(c.folder), oldText = QString::fromUtf8(c.oldText);
        EXPECT_EQ(replacedFolder(folder, oldText, QString::fromUtf8(c.newText)), QString::fromUtf8(c.after)) << c.why;
        EXPECT_EQ(holdsFolderText(folder, oldText), c.held) << c.why;
    }
}

// Typed text loses its outer blanks and has its slashes turned into backslashes, but keeps its
// case.
TEST(PathsRule, TypedStringsTakeTheStoredForm) {
    // Native folders as a Linux user types them meet the stored form of the tables.
    EXPECT_EQ(typedFolder(QStringLiteral("  /home/ann/Photos/ ")), QStringLiteral("\\home\\ann\\Photos\\"));
    // A text already in the stored form comes back unchanged.
    EXPECT_EQ(typedFolder(QStringLiteral("D:\\Photos\\")), QStringLiteral("D:\\Photos\\"));
    EXPECT_EQ(typedFolder(QStringLiteral("   ")), QString());
    EXPECT_EQ(
        replacedFolder(QStringLiteral("\\HOME\\ANN\\PHOTOS\\2019\\"), typedFolder(QStringLiteral("/home/ann/photos/")),
                       typedFolder(QStringLiteral("/media/usb/Photos/"))),
        QStringLiteral("\\media\\usb\\Photos\\2019\\"));
    struct Ends {
        const char* text;
        bool ends;
    };
    // Both kinds of slash count as a separator, and an empty text has none.
    for (const Ends& e :
         {Ends{"C:", false}, Ends{"C:\\", true}, Ends{"/media/usb/", true}, Ends{"/media/usb", false}, Ends{"", false}})
        EXPECT_EQ(endsInSeparator(QString::fromUtf8(e.text)), e.ends) << e.text;
}

}  // namespace
