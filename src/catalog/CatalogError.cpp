/*
 * Builds the fixed Chinese sentences of the catalogue and reads one back out of a failure. An
 * error is nothing but its sentence: the factories set no code or kind, so two errors are equal
 * exactly when their wording is. Changing a sentence therefore also changes what such comparisons
 * match.
 */
#include "catalog/CatalogError.h"

namespace ostrel {

// Takes the failure's description as the sentence, so an error made from a message failure can be
// told from others only by its text.
std::optional<CatalogError> CatalogError::from(const Failure& failure) {
    if (!failure.isMessage()) {
        return std::nullopt;
    }
    return CatalogError(failure.description());
}

CatalogError CatalogError::versionChanged() {
    return CatalogError("这个版本已更新或停止公开。请回到资源库重新选择。");
}
CatalogError CatalogError::sourceRisk() {
    return CatalogError("来源检查发现风险，已停止操作。请查看资源详情。");
}
CatalogError CatalogError::sourceUncheckable() {
    return CatalogError("暂时无法核对这个 Skill 的源码目录和版本。请查看原安装指南。");
}
CatalogError CatalogError::undecodable() {
    return CatalogError("未能核对资源库返回的资料。请重新加载。");
}
CatalogError CatalogError::redirected() {
    return CatalogError("资源地址已变更，请重新打开。");
}
CatalogError CatalogError::gone() {
    return CatalogError("这项资源已不可用。");
}
CatalogError CatalogError::throttled() {
    return CatalogError("搜索较频繁，请稍后再试。");
}
CatalogError CatalogError::unreachable() {
    return CatalogError("暂时无法读取资源库，请检查网络。");
}
CatalogError CatalogError::searchFailed() {
    return CatalogError("资源库暂时不可用，请检查网络后重试。");
}
CatalogError CatalogError::unrecognisedId() {
    return CatalogError("无法识别这项资源。");
}
CatalogError CatalogError::malformedReference() {
    return CatalogError("无法核对来源版本，请回到资源库重新选择。");
}
CatalogError CatalogError::missingName() {
    return CatalogError("该资源缺少标准名称，请查看资源详情。");
}
CatalogError CatalogError::promptChanged() {
    return CatalogError("该提示词已更新或停止公开，请重新查找。");
}
// The label goes in unchanged with a space on each side, so it must already be fit for display.
CatalogError CatalogError::hostUnverified(const std::string& hostLabel) {
    return CatalogError("暂时无法核对 " + hostLabel + " 的支持情况，请稍后再试。");
}

} // namespace ostrel
