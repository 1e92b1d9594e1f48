#pragma once
// Every section and key of Korvella.INI, in one place: readers and writers name them from here,
// so a key is never spelled two ways. Values, defaults and users are documented beside each key.
//
// A switch is on when its value is empty (also when the key is missing) or exactly "1".
#include <QString>

namespace winlib {
class IniFile;
}

namespace kv::ini {

// The settings file, in the program folder.
inline const QString kKorvellaIni = QStringLiteral("Korvella.INI");
// The version text that KorvellaVersion stores.
inline const QString kVersionText = QStringLiteral("v3.0.0 - 9/2/2015");

// Sections.
inline const QString kDefault = QStringLiteral("Default");  // program settings
inline const QString kDefaults = QStringLiteral("Defaults");  // window layouts
inline const QString kFileLocations = QStringLiteral("File Locations");  // obsolete, only cleaned
inline const QString kLastSaveValues = QStringLiteral("LastSaveValues");
inline const QString kScanner = QStringLiteral("Scanner");
inline const QString kSurveyViewers = QStringLiteral("SurveyViewers");
inline QString colWidthSection(const QString& window) { return QStringLiteral("ColWidth_") + window; }
inline QString colPosSection(const QString& window) { return QStringLiteral("ColPos_") + window; }

// Section Default.
inline const QString kLanguage = QStringLiteral("Language");  // "F", "E" or "S"
inline const QString kUseXPThemes = QStringLiteral("UseXPThemes");  // switch, on
inline const QString kKorvellaVersion = QStringLiteral("KorvellaVersion");  // version that last started
inline const QString kShowSplashscreen = QStringLiteral("ShowSplashscreen");  // switch, on
inline const QString kUseToolTipsinCaveBrowser = QStringLiteral("UseToolTipsinCaveBrowser");  // switch, on
inline const QString kUseLastSaveValues = QStringLiteral("UseLastSaveValues");  // switch, on
inline const QString kExternalViewer = QStringLiteral("ExternalViewer");  // path, empty
inline const QString kBaseImagesFolder = QStringLiteral("BaseImagesFolder");  // path, empty
inline const QString kRunConvertDBF = QStringLiteral("RunConvertDBF");  // one-time switch
inline const QString kRunConvertLinks = QStringLiteral("RunConvertLinks");  // one-time switch
inline const QString kRunCorrectUppercases = QStringLiteral("RunCorrectUppercases");  // one-time switch
inline const QString kRunConvertLanguageInParmFiles = QStringLiteral("RunConvertLanguageInParmFiles");
inline const QString kReindexAtStart = QStringLiteral("ReindexAtStart");  // switch: last run not closed
inline const QString kFileBackUpSeqNr = QStringLiteral("FileBackUpSeqNr");  // "01".."14"
inline const QString kFileTempBackUpSeqNr = QStringLiteral("FileTempBackUpSeqNr");  // "01".."09"
inline const QString kIndexorder = QStringLiteral("Indexorder");  // tag; empty: "CaveMainX1"
inline const QString kThumbnailsize = QStringLiteral("Thumbnailsize");  // "100", "150", "200"
inline const QString kProgramDir = QStringLiteral("ProgramDir");  // obsolete, deleted at start
inline const QString kTempDir = QStringLiteral("TempDir");  // obsolete, deleted at start

// Section File Locations.
inline const QString kDBFFiles = QStringLiteral("DBFFiles");  // obsolete, deleted at start

// Section Defaults: the prefixes, followed by the window's name in capitals.
inline QString barWidthKey(const QString& window) { return QStringLiteral("BarWidth_") + window; }
inline QString windowWidthKey(const QString& window) { return QStringLiteral("WindowWidth_") + window; }
inline QString windowHeightKey(const QString& window) { return QStringLiteral("WindowHeight_") + window; }
inline QString restoreColPosKey(const QString& window) { return QStringLiteral("RestoreColPosAtNextStart_") + window; }

// Section LastSaveValues: "Sav" + the cave field in mixed case; the value without surrounding blanks.
inline const QString kSavCaCyCode = QStringLiteral("SavCaCyCode");
inline const QString kSavCaLocal = QStringLiteral("SavCaLocal");
inline const QString kSavCaProvDep = QStringLiteral("SavCaProvDep");
inline const QString kSavCaArea = QStringLiteral("SavCaArea");
inline const QString kSavCaXYMethod = QStringLiteral("SavCaXYMethod");
inline const QString kSavCaCorSys = QStringLiteral("SavCaCorSys");
inline const QString kSavCaMassif = QStringLiteral("SavCaMassif");
inline const QString kSavCaMap = QStringLiteral("SavCaMap");
inline const QString kSavCaZone = QStringLiteral("SavCaZone");
inline const QString kSavCaZMethod = QStringLiteral("SavCaZmethod");  // so written; keys match in any case
inline const QString kSavCaAuthor = QStringLiteral("SavCaAuthor");
inline const QString kSavCaExplName = QStringLiteral("SavCaExplName");

// Section Scanner: the chosen source; empty or starting with "<" means the default source.
inline const QString kSource = QStringLiteral("Source");

// Section SurveyViewers: one key per extension (without the dot, upper case), the viewer's path;
// the configuration window shows and keeps at most this many.
inline constexpr int kSurveyViewerRows = 5;

// Defaults of values whose absence means something.
inline constexpr int kDefaultBarWidth = 175;  // BarWidth_ below kMinBarWidth, missing or no number
inline constexpr int kMinBarWidth = 50;
inline const QString kDefaultIndexorder = QStringLiteral("CaveMainX1");  // Indexorder empty
inline const QString kDefaultThumbnailsize = QStringLiteral("100");  // any value but 100, 150, 200

// A language letter start-up accepts (compared with case): "F", "E" or "S".
inline bool validLanguage(const QString& letter) { return letter == u"F" || letter == u"E" || letter == u"S"; }

// The switch rule on a value as read.
inline bool switchOn(const QString& value) { return value.isEmpty() || value == u"1"; }
// Reads the key (so a missing one is written back empty) and applies the switch rule.
bool readSwitch(winlib::IniFile& ini, const QString& section, const QString& key);

// From now on a settings file that cannot be read or written is told to the user in an error box
// (from the event loop, so no write waits for it), once for each file and cause until that file is
// saved again; every failure is also logged. Start-up calls it before the first settings are read.
void reportProblems();

}  // namespace kv::ini

// RRW.INI, the report runtime's settings file in the program folder: start-up rewrites these seven
// keys of its section Defaults, in this order; the rest of the file belongs to the runtime.
namespace kv::rrw {
inline const QString kRrwIni = QStringLiteral("RRW.INI");
inline const QString kDefaults = QStringLiteral("Defaults");
inline const QString kProgDir32 = QStringLiteral("ProgDir32");  // the program folder, ending in '/'
inline const QString kDataDir = QStringLiteral("DataDir");  // the table folder, without the '/'
inline const QString kImgDir = QStringLiteral("ImgDir");  // the program folder, ending in '/'
inline const QString kShowsplash = QStringLiteral("Showsplash");  // "0"
inline const QString kIndExt = QStringLiteral("IndExt");  // "CDX"
inline const QString kPrinter = QStringLiteral("Printer");  // empty
inline const QString kPDFDriver = QStringLiteral("PDFDriver");  // "0"
}  // namespace kv::rrw
