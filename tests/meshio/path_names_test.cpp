/*
 * Splits path texts with the four path helpers and compares the parts with a table, without
 * touching the file system.
 */
#include <string>

#include <gtest/gtest.h>

#include "meshio/path_names.h"

namespace diskmap {
namespace {

TEST(PathNames, FolderFileNameAndExtension) {
    struct Case {
        std::string path, folder, fileName, extension, stem;
    };
    // The folder keeps its final slash, so folder and file name joined give the path again. The
    // last dot of the file name alone counts: "mesh.tar.gz" has the extension "gz", and ".hidden"
    // is all extension with an empty stem.
    const Case cases[] = {
        {"mesh.m", "", "mesh.m", "m", "mesh"},
        {"out/mesh.tar.gz", "out/", "mesh.tar.gz", "gz", "out/mesh.tar"},
        {"/abs/v1.2/mesh", "/abs/v1.2/", "mesh", "", "/abs/v1.2/mesh"},  // a dot in a folder is no extension
        {"folder/", "folder/", "", "", "folder/"},
        {".hidden", "", ".hidden", "hidden", ""},
        {"name.", "", "name.", "", "name"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOf(c.path), c.folder);
        EXPECT_EQ(fileNameOf(c.path), c.fileName);
        EXPECT_EQ(extensionOf(c.path), c.extension);
        EXPECT_EQ(withoutExtension(c.path), c.stem);
    }
}

}  // namespace
}  // namespace diskmap
