/*
 * Holds the picture tables as X-macros: each macro hands its rows one after another to the macro
 * given as X, so declarations, name tables and checks can all be produced from the same rows. The
 * lists hold no code and need no include; what a row becomes is decided where the list is
 * expanded. The icon and bitmap lists tie a class to its resource, and the button list refers back
 * to the icon classes by name, so a renamed icon has to be renamed in both. Rows stand without
 * separators, so X must bring its own comma or semicolon.
 */
#pragma once
// The lists of the program's pictures, for the classes that load them and for the checks and the
// export that go over all of them. The picture files themselves are named in data/pictures/manifest.txt.
//
// KV_ICON_CLASSES(X): X(CLASS, "resource name as the class passes it", width and height)
// KV_BITMAP_CLASSES(X): the same for the bitmap classes (RIBBONKEL and ICON_GREEN have constructors
// of their own and are listed apart).
// KV_ICON_BUTTONS(X): X(BUTTON CLASS, ENABLED ICON CLASS, DISABLED ICON CLASS)
// KV_PROGRAM_ICON_CLASSES(X): as KV_ICON_CLASSES, for the application icon and the five icons of a
// cave's exploration status, which are the program's own rather than the window library's.

#define KV_ICON_CLASSES(X)                                    \
    X(COPYUP, "CopyUp", 32)                                   \
    X(COPYDISABLED, "CopyDisabled", 32)                       \
    X(ICOCANCELUP, "ICOCANCELUP", 32)                         \
    X(ICOCANCELDISABLED, "ICOCANCELDISABLED", 32)             \
    X(DELDOCUP, "DelDocUp", 32)                               \
    X(DELDOCDISABLED, "DelDocDisabled", 32)                   \
    X(EDITLINKUP, "EDITLINKUP", 32)                           \
    X(EDITLINKDISABLED, "EDITLINKDISABLED", 32)               \
    X(EDITORUP, "EDITORUP", 32)                               \
    X(EDITORDISABLED, "EDITORDISABLED", 32)                   \
    X(FILTERUP, "FilterUp", 32)                               \
    X(FILTERDISABLED, "FilterDisabled", 32)                   \
    X(ICOHELPUP, "ICOHELPUP", 32)                             \
    X(ICOHELPDISABLED, "ICOHELPDISABLED", 32)                 \
    X(MAPIMAILUP, "MapiMailUp", 32)                           \
    X(MAPIMAILDISABLED, "MapiMailDisabled", 32)               \
    X(NEWDOCUP, "NewDocUp", 32)                               \
    X(NEWDOCDISABLED, "NewDocDisabled", 32)                   \
    X(ICONOUP, "ICONOUP", 32)                                 \
    X(ICONODISABLED, "ICONODISABLED", 32)                     \
    X(ICOOKUP, "ICOOKUP", 32)                                 \
    X(ICOOKDISABLED, "ICOOKDISABLED", 32)                     \
    X(PAINTUP, "PAINTUP", 32)                                 \
    X(PAINTDISABLED, "PAINTDISABLED", 32)                     \
    X(PREVIEWUP, "PreviewUp", 32)                             \
    X(PREVIEWDISABLED, "PreviewDisabled", 32)                 \
    X(PRINTERUP, "PrinterUp", 32)                             \
    X(PRINTERDISABLED, "PrinterDisabled", 32)                 \
    X(SELECTALLUP, "SelectAllUp", 32)                         \
    X(SELECTALLDISABLED, "SelectAllDisabled", 32)             \
    X(UNDOUP, "UndoUp", 32)                                   \
    X(UNDODISABLED, "UndoDisabled", 32)                       \
    X(ZOEKENUP, "ZoekenUp", 32)                               \
    X(ZOEKENDISABLED, "ZoekenDisabled", 32)                   \
    X(REFRESHUP, "RefreshUp", 32)                             \
    X(REFRESHDISABLED, "RefreshDisabled", 32)                 \
    X(FOLDER_OPEN32, "Folder_Open32", 32)                     \
    X(FOLDER_OPEN_GREY32, "Folder_Open_Grey32", 32)           \
    X(ARW04LT, "ARW04LT", 32)                                 \
    X(ARW04LT_GREY, "ARW04LT_GREY", 32)                       \
    X(ARW04RT, "ARW04RT", 32)                                 \
    X(ARW04RT_GREY, "ARW04RT_GREY", 32)                       \
    X(ARW04UP, "ARW04UP", 32)                                 \
    X(ARW04UP_GREY, "ARW04UP_GREY", 32)                       \
    X(ARW04DN, "ARW04DN", 32)                                 \
    X(ARW04DN_GREY, "ARW04DN_GREY", 32)                       \
    X(SCAN32, "Scan32", 32)                                   \
    X(SCAN32DISABLED, "Scan32Disabled", 32)                   \
    X(PRTSETUP32, "PrtSetup32", 32)                           \
    X(PRTSETUP32DISABLED, "PrtSetup32Disabled", 32)           \
    X(COPYINUP, "COPYINUP", 32)                               \
    X(COPYINDISABLED, "COPYINDISABLED", 32)                   \
    X(FILE_OPEN, "File_Open", 32)                             \
    X(FILE_OPEN_DISABLED, "File_Open_Disabled", 32)           \
    X(EARTH, "Earth", 32)                                     \
    X(EARTH_DISABLED, "Earth_disabled", 32)                   \
    X(INFO32, "Info32", 32)                                   \
    X(INFO32DISABLED, "Info32Disabled", 32)                   \
    X(NOTEPAD32, "NOTEPAD32", 32)                             \
    X(NOTEPAD32DISABLED, "NOTEPAD32DISABLED", 32)             \
    X(ONLINEHELP32, "OnlineHelp32", 32)                       \
    X(ONLINEHELP32DISABLED, "OnlineHelp32Disabled", 32)       \
    X(PACKAGE32, "PACKAGE32", 32)                             \
    X(PACKAGE32DISABLED, "PACKAGE32DISABLED", 32)             \
    X(PAINT32, "PAINT32", 32)                                 \
    X(PAINT32DISABLED, "PAINT32DISABLED", 32)                 \
    X(SCREEN32, "SCREEN32", 32)                               \
    X(SCREEN32DISABLED, "SCREEN32DISABLED", 32)               \
    X(REINDEX32, "Reindex32", 32)                             \
    X(REINDEX32DISABLED, "Reindex32Disabled", 32)             \
    X(USERS32, "USERS32", 32)                                 \
    X(USERS32DISABLED, "USERS32DISABLED", 32)                 \
    X(ADRESSCARD32, "Adresscard32", 32)                       \
    X(ADRESSCARD32DISABLED, "Adresscard32Disabled", 32)       \
    X(AS400_32, "AS400_32", 32)                               \
    X(AS400_32DISABLED, "AS400_32DISABLED", 32)               \
    X(BEVESTIGING32, "Bevestiging32", 32)                     \
    X(BEVESTIGING32DISABLED, "Bevestiging32Disabled", 32)     \
    X(BUG32, "BUG32", 32)                                     \
    X(BUG32DISABLED, "BUG32DISABLED", 32)                     \
    X(CAMERA_3_32, "CAMERA_3_32", 32)                         \
    X(CAMERA_3_32DISABLED, "CAMERA_3_32DISABLED", 32)         \
    X(CONFIG32, "Config32", 32)                               \
    X(CONFIG32DISABLED, "Config32Disabled", 32)               \
    X(DISKETTE32, "Diskette32", 32)                           \
    X(DISKETTE32DISABLED, "Diskette32Disabled", 32)           \
    X(EURO32, "EURO32", 32)                                   \
    X(EURO32DISABLED, "EURO32DISABLED", 32)                   \
    X(FOLDER_CLOSED32, "FOLDER_CLOSED32", 32)                 \
    X(FOLDER_CLOSED32DISABLED, "FOLDER_CLOSED32DISABLED", 32) \
    X(GRAPHS32, "GRAPHS32", 32)                               \
    X(GRAPHS32DISABLED, "GRAPHS32DISABLED", 32)               \
    X(HELP32, "Help32", 32)                                   \
    X(HELP32DISABLED, "Help32Disabled", 32)                   \
    X(SCANSELECT32, "ScanSelect32", 32)                       \
    X(SCANSELECTDISABLED32, "ScanSelectDisabled32", 32)       \
    X(FAVOURITEUP, "FavouriteUp", 32)                         \
    X(FAVOURITEDISABLED, "FavouriteDisabled", 32)             \
    X(NAVSKIPNEXTUP, "NavSkipNextUp", 16)                     \
    X(NAVSKIPNEXTDISABLED, "NavSkipNextDisabled", 16)         \
    X(NAVSKIPPREVUP, "NavSkipPrevUp", 16)                     \
    X(NAVSKIPPREVDISABLED, "NavSkipPrevDisabled", 16)         \
    X(HOLIDAYS32, "HOLIDAYS32", 32)                           \
    X(HOLIDAYS32DISABLED, "HOLIDAYS32DISABLED", 32)           \
    X(NAVGOTOPUP, "NavGoTopUp", 16)                           \
    X(NAVGOTOPDISABLED, "NavGoTopDisabled", 16)               \
    X(NAVGOBOTTOMUP, "NavGoBottomUp", 16)                     \
    X(NAVGOBOTTOMDISABLED, "NavGoBottomDisabled", 16)         \
    X(TIME6_32, "TIME6_32", 32)                               \
    X(SWISSKNIFE32, "SwissKnife32", 32)                       \
    X(TXT2DBF32, "Txt2Dbf32", 32)                             \
    X(WIJZIG32, "wijzig32", 32)                               \
    X(WINDOW_2_32, "WINDOW_2_32", 32)                         \
    X(WINDOW_3_32, "WINDOW_3_32", 32)                         \
    X(ICOSECRET, "ICOSECRET", 32)                             \
    X(CAMERA_2_32, "CAMERA_2_32", 32)                         \
    X(DOCENQUEST32, "DOCENQUEST32", 32)                       \
    X(DOCENQUEST32DISABLED, "DOCENQUEST32DISABLED", 32)       \
    X(DUSTBINFULL32, "DUSTBINFULL32", 32)                     \
    X(DUSTBINFULL32DISABLED, "DUSTBINFULL32DISABLED", 32)     \
    X(EMAIL32, "EMAIL32", 32)                                 \
    X(ENVELOPPE32, "ENVELOPPE32", 32)                         \
    X(EXCLAM32, "EXCLAM32", 32)                               \
    X(ORGANOGRAM32, "ORGANOGRAM32", 32)                       \
    X(TANKAUTOMAAT32, "TANKAUTOMAAT32", 32)                   \
    X(TANKEURO32, "TANKEURO32", 32)                           \
    X(TASK32, "TASK32", 32)                                   \
    X(VUILBAK32, "VUILBAK32", 32)                             \
    X(WARNING32, "WARNING32", 32)                             \
    X(WINDOW32, "WINDOW32", 32)                               \
    X(WP32, "WP32", 32)

// The rows have the same three fields as those of KV_ICON_CLASSES, so one X can serve both lists,
// and a walk over all icons has to expand both. A class belongs in one of the two only, otherwise
// an expansion that declares classes would declare it twice. As in the other lists, every row but
// the last ends in a backslash, and nothing may follow that backslash. A // comment inside the
// list would swallow the rows after it, because lines are joined before comments are removed.
#define KV_PROGRAM_ICON_CLASSES(X)  \
    X(A0_APPICON, "A0_APPICON", 32) \
    X(ICOREPERE, "ICOREPERE", 32)   \
    X(ICOINEXPLO, "ICOINEXPLO", 32) \
    X(ICOTERMINE, "ICOTERMINE", 32) \
    X(ICONEVE, "ICONEVE", 32)       \
    X(ICOINCONNU, "ICOINCONNU", 32)

// The one number stands for both width and height, so a picture that is not square cannot be
// listed here. The sizes are mixed: the button-sized bitmaps are 16, while CHECKMARK, EURO and
// GALAXY2 are 32. The resource name may differ from the class name in case, as with WARNING16 and
// "Warning16"; here and in the icon lists the two agree once case is ignored. EURO and WARNING16
// are separate pictures from the icons EURO32 and WARNING32, so the suffix must not be dropped
// when looking one up.
#define KV_BITMAP_CLASSES(X)          \
    X(BMPGOTOP, "BMPGOTOP", 16)       \
    X(BMPGOBOTTOM, "BMPGOBOTTOM", 16) \
    X(BMPSKIPPREV, "BMPSKIPPREV", 16) \
    X(BMPSKIPNEXT, "BMPSKIPNEXT", 16) \
    X(BMPGRAFIEK, "BMPGRAFIEK", 16)   \
    X(BMPPRINTER, "BMPPRINTER", 16)   \
    X(BMPREFRESH, "BMPREFRESH", 16)   \
    X(BMPZOOMMIN, "BMPZOOMMIN", 16)   \
    X(BMPZOOMPLUS, "BMPZOOMPLUS", 16) \
    X(PRTSCRBMP, "PRTSCRBMP", 16)     \
    X(WARNING16, "Warning16", 16)     \
    X(CHECKMARK, "CHECKMARK", 32)     \
    X(EURO, "EURO", 32)               \
    X(GALAXY2, "GALAXY2", 32)

// All three fields are bare identifiers, so X can use them as types or turn them into text with #.
// An expansion that uses the icons as types needs those classes declared first, which means
// expanding KV_ICON_CLASSES before this list. Both icons are spelled out because the disabled name
// does not follow from the enabled one by a single rule: COPYUP goes with COPYDISABLED, SCAN32
// with SCAN32DISABLED, SCANSELECT32 with SCANSELECTDISABLED32 and ARW04LT with ARW04LT_GREY. Not
// every enabled and disabled pair has a button: NAVGOTOPUP and DOCENQUEST32, for example, have
// none. SKIPNEXTBUTTON and SKIPPREVBUTTON carry 16-pixel icons, the others 32-pixel ones.
#define KV_ICON_BUTTONS(X)                                               \
    X(COPYPUSHBUTTON, COPYUP, COPYDISABLED)                              \
    X(CANCELPUSHBUTTON, ICOCANCELUP, ICOCANCELDISABLED)                  \
    X(DELDOCPUSHBUTTON, DELDOCUP, DELDOCDISABLED)                        \
    X(EDITLINKPUSHBUTTON, EDITLINKUP, EDITLINKDISABLED)                  \
    X(EDITORPUSHBUTTON, EDITORUP, EDITORDISABLED)                        \
    X(FILTERPUSHBUTTON, FILTERUP, FILTERDISABLED)                        \
    X(HELPPUSHBUTTON, ICOHELPUP, ICOHELPDISABLED)                        \
    X(MAPIMAILPUSHBUTTON, MAPIMAILUP, MAPIMAILDISABLED)                  \
    X(NEWDOCPUSHBUTTON, NEWDOCUP, NEWDOCDISABLED)                        \
    X(NOPUSHBUTTON, ICONOUP, ICONODISABLED)                              \
    X(OKPUSHBUTTON, ICOOKUP, ICOOKDISABLED)                              \
    X(PAINTPUSHBUTTON, PAINTUP, PAINTDISABLED)                           \
    X(PREVIEWPUSHBUTTON, PREVIEWUP, PREVIEWDISABLED)                     \
    X(PRINTERPUSHBUTTON, PRINTERUP, PRINTERDISABLED)                     \
    X(SELECTALLPUSHBUTTON, SELECTALLUP, SELECTALLDISABLED)               \
    X(UNDOPUSHBUTTON, UNDOUP, UNDODISABLED)                              \
    X(ZOEKENBUTTON, ZOEKENUP, ZOEKENDISABLED)                            \
    X(REFRESHPUSHBUTTON, REFRESHUP, REFRESHDISABLED)                     \
    X(FOLDEROPENBUTTON, FOLDER_OPEN32, FOLDER_OPEN_GREY32)               \
    X(ARROW04LEFTPB, ARW04LT, ARW04LT_GREY)                              \
    X(ARROW04RIGHTPB, ARW04RT, ARW04RT_GREY)                             \
    X(ARROW04UPPB, ARW04UP, ARW04UP_GREY)                                \
    X(ARROW04DOWNPB, ARW04DN, ARW04DN_GREY)                              \
    X(SCANPUSHBUTTON, SCAN32, SCAN32DISABLED)                            \
    X(PRTSETUPPUSHBUTTON, PRTSETUP32, PRTSETUP32DISABLED)                \
    X(COPYINPUSHBUTTON, COPYINUP, COPYINDISABLED)                        \
    X(FILEOPENPUSHBUTTON, FILE_OPEN, FILE_OPEN_DISABLED)                 \
    X(EARTHPUSHBUTTON, EARTH, EARTH_DISABLED)                            \
    X(INFOPUSHBUTTON, INFO32, INFO32DISABLED)                            \
    X(NOTEPADPUSHBUTTON, NOTEPAD32, NOTEPAD32DISABLED)                   \
    X(ONLINEHELPPUSHBUTTON, ONLINEHELP32, ONLINEHELP32DISABLED)          \
    X(PACKAGEPUSHBUTTON, PACKAGE32, PACKAGE32DISABLED)                   \
    X(PAINT32PUSHBUTTON, PAINT32, PAINT32DISABLED)                       \
    X(SCREENPUSHBUTTON, SCREEN32, SCREEN32DISABLED)                      \
    X(REINDEXPUSHBUTTON, REINDEX32, REINDEX32DISABLED)                   \
    X(USERSPUSHBUTTON, USERS32, USERS32DISABLED)                         \
    X(ADRESSCARDPUSHBUTTON, ADRESSCARD32, ADRESSCARD32DISABLED)          \
    X(AS400PUSHBUTTON, AS400_32, AS400_32DISABLED)                       \
    X(BEVESTIGINGPUSHBUTTON, BEVESTIGING32, BEVESTIGING32DISABLED)       \
    X(BUGPUSHBUTTON, BUG32, BUG32DISABLED)                               \
    X(CAMERAPUSHBUTTON, CAMERA_3_32, CAMERA_3_32DISABLED)                \
    X(CONFIGPUSHBUTTON, CONFIG32, CONFIG32DISABLED)                      \
    X(DISKETTEPUSHBUTTON, DISKETTE32, DISKETTE32DISABLED)                \
    X(EUROPUSHBUTTON, EURO32, EURO32DISABLED)                            \
    X(FOLDER_CLOSEDPUSHBUTTON, FOLDER_CLOSED32, FOLDER_CLOSED32DISABLED) \
    X(GRAPHSPUSHBUTTON, GRAPHS32, GRAPHS32DISABLED)                      \
    X(HELP32PUSHBUTTON, HELP32, HELP32DISABLED)                          \
    X(SCANSELECTPUSHBUTTON, SCANSELECT32, SCANSELECTDISABLED32)          \
    X(FAVOURITEPUSHBUTTON, FAVOURITEUP, FAVOURITEDISABLED)               \
    X(SKIPNEXTBUTTON, NAVSKIPNEXTUP, NAVSKIPNEXTDISABLED)                \
    X(SKIPPREVBUTTON, NAVSKIPPREVUP, NAVSKIPPREVDISABLED)                \
    X(HOLIDAYSPUSHBUTTON, HOLIDAYS32, HOLIDAYS32DISABLED)
