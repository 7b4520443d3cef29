// Shows a file or folder in the desktop's file manager.
#pragma once

#include <filesystem>

namespace ostrel {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems) to show `item` selected in its folder;
// without such a service, opens the containing folder with its default handler.
void revealInFileManager(const std::filesystem::path& item);

} // namespace ostrel
