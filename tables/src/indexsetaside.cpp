#include "tables/indexsetaside.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace kv {

IndexSetAside::IndexSetAside(xb::Table& table) : table_(table) {
    if (!table.exclusive()) return;
    for (int o = 1; o <= table.orderCount(); ++o) {
        const xb::OrderInfo info = table.orderInfo(o);
        if (bag_.empty()) bag_ = info.bag;
        if (info.bag != bag_) {  // more than one index file: left attached
            tags_.clear();
            return;
        }
        tags_.push_back({info.tag, info.keyExpr, info.hasFor ? info.forExpr : std::string(), info.descending});
    }
    if (!tags_.empty()) table.closeIndexes();
}

IndexSetAside::~IndexSetAside() {
    if (tags_.empty()) return;
    const std::string fresh = bag_ + "~.CDX";
    std::error_code ec;
    std::filesystem::remove(fresh, ec);  // one left by a run that broke off
    try {
        table_.commit();
        table_.createTags(fresh, tags_);
        table_.closeIndexes();
        std::filesystem::rename(fresh, bag_, ec);
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::io_error);
    }
    // An index that no longer fits the records must not stay: the re-index builds it.
    if (ec) {
        std::filesystem::remove(fresh, ec);
        std::filesystem::remove(bag_, ec);
    }
}

}  // namespace kv
