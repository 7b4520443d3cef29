// Shows a saved file in the desktop's file manager.
#pragma once

#include <filesystem>
#include <functional>

namespace ostrel {

// Selects `file` in the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus); without such a
// service the folder that holds it opens with its default handler. When neither answers, `unanswered`
// runs on the main thread, so that the person who clicked is told.
void revealInFileManager(const std::filesystem::path& file, std::function<void()> unanswered = {});
// The same call, for a view that lets tests replace it.
using RevealFile = std::function<void(const std::filesystem::path& file, std::function<void()> unanswered)>;

} // namespace ostrel
