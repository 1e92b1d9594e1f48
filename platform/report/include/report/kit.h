#pragma once
// The report kit's calls, by its names and in its order: chooseReport gives a handle, the set...
// calls take it first, execRuntime runs the report in this process and returns when it is done
// (blocking as the kit's wait flag asks), endReport releases the handle. Texts are QStrings: the
// paths here are UTF-8 and an ANSI copy would lose characters.
//
// execRuntime's result cells: the error letter as a character code ('N' none or a cancel, 'F' a table
// or layout unreadable, 'E' empty selection, 'W' output not writable, 'P' printer), a second cell
// (0, or the number of pages made) and the message, at most 200 bytes with its terminating zero.
//
// The windows call through kit(), which tests replace with a recording kit (setKit).
#include <QString>

#include <cstdint>

namespace report {

class Kit {
public:
    virtual ~Kit() = default;
    virtual int chooseReport(const QString& app, const QString& library, int libraryLength, const QString& layout,
                             int layoutLength) = 0;
    virtual int setUserParam(int handle, const QString& name, const QString& value) = 0;
    virtual int setMasterTableName(int handle, const QString& path) = 0;
    virtual int setDataDir(int handle, const QString& folder) = 0;
    virtual int setImageDir(int handle, const QString& folder) = 0;
    virtual int setDisplayErrors(int handle, int on) = 0;
    virtual int setDisplayStatus(int handle, int on) = 0;
    virtual int setIndexExtension(int handle, int code) = 0;
    virtual int setWriteAllow(int handle, int on) = 0;
    virtual int setPrinter(int handle, const QString& printer) = 0;
    virtual int setOutputDest(int handle, const QString& dest) = 0;
    virtual int setOutputFile(int handle, const QString& path) = 0;
    virtual int execRuntime(int handle, int wait, int show, std::int32_t* errorLetter, std::int32_t* second,
                            char* message, int messageSize) = 0;
    virtual int endReport(int handle) = 0;
};

// The kit in force: the runtime, or the one a test set (nullptr: the runtime again).
Kit& kit();
void setKit(Kit* k);

// The runtime itself.
Kit& runtimeKit();

}  // namespace report
