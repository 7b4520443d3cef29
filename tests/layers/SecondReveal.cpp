// A second definition of a function the window already defines, as a stray copy of a file would add.
#include "ui/FileManager.h"

namespace ostrel {

void revealInFileManager(const std::filesystem::path&, std::function<void()>) {}

} // namespace ostrel
