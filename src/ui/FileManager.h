// Shows a saved file in the desktop's file manager.
#pragma once

#include <filesystem>

namespace ostrel {

// Selects `file` in the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus); without such a
// service the folder that holds it opens with its default handler.
void revealInFileManager(const std::filesystem::path& file);

} // namespace ostrel
