#include "winlib/moduleimage.h"

#include "elfcheck/elfcheck.h"

#include <QFile>

#include <link.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace winlib {

ModuleCheck checkDataModule(const QByteArray& bytes) {
    const elfcheck::Check c =
        elfcheck::checkDataModule(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    return {c.verdict, QString::fromStdString(c.reason)};
}

namespace {

// The loader knows a module by every name it was opened under, "/proc/self/fd/N", and would hand
// back the earlier module for a name it has seen. So a descriptor passed to the loader is never
// closed (its number is never reused), and a file loaded before is found here by its identity
// first, without the loader. The open descriptor also keeps the file's identity from being reused.
std::mutex& loadMutex() {
    static std::mutex m;
    return m;
}
std::map<std::pair<dev_t, ino_t>, void*>& loaded() {
    static std::map<std::pair<dev_t, ino_t>, void*> byFile;
    return byFile;
}

}  // namespace

std::unique_ptr<DataModule> DataModule::load(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<DataModule> {
        if (error) *error = path + QStringLiteral(": ") + why;
        return nullptr;
    };
    // One open file for the judgement and the load, so what is loaded is what was judged even
    // when the name is pointed elsewhere in between.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(QStringLiteral("cannot be opened"));
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return fail(QStringLiteral("cannot be read"));
    if (file.size() > (qint64(64) << 20)) return fail(QStringLiteral("too large for a data module"));
    const QByteArray bytes = file.readAll();
    file.close();
    const ModuleCheck check = checkDataModule(bytes);
    if (!check.dataOnly()) return fail(QStringLiteral("not a data-only module (%1)").arg(check.reason));

    struct stat identity = {};
    if (::fstat(fd, &identity) != 0) return fail(QStringLiteral("cannot be read"));
    const std::lock_guard<std::mutex> lock(loadMutex());
    void*& handle = loaded()[{identity.st_dev, identity.st_ino}];
    if (!handle) {
        const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
        handle = ::dlopen(byDescriptor.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded().erase({identity.st_dev, identity.st_ino});
            return fail(QString::fromLocal8Bit(::dlerror()));
        }
        fd = -1;  // held for the rest of the run
    }
    auto module = std::unique_ptr<DataModule>(new DataModule);
    module->path_ = path;
    module->handle_ = handle;
    module->bytes_ = bytes;
    struct link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        module->base_ = reinterpret_cast<const unsigned char*>(map->l_addr);
    return module;
}

const void* DataModule::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace winlib
