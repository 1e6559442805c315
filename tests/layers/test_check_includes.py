"""tools/check-includes on the tree and on small trees, each with one include or link planted."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "check-includes")

# A tree of a few files in the layers' folders; each case adds its own.
BASE = {
    "core/ad/AdFile.h": '#include <string>\n',
    "core/template/ValueList.h": '#include "core/ad/AdFile.h"\n',
    "core/io/FileStreams.h": '#include "core/ad/AdFile.h"\n#include <unistd.h>\n',
    "core/io/CMakeLists.txt": "add_library(bidloom_io STATIC FileStreams.h)\n"
                              "target_link_libraries(bidloom_io PUBLIC bidloom_core)\n",
    "core/CMakeLists.txt": "add_library(bidloom_core STATIC ad/AdFile.h)\n",
    "platform/Desktop.h": '#include "core/io/FileStreams.h"\n#include <QString>\n',
    "platform/CMakeLists.txt": "add_library(bidloom_platform STATIC Desktop.h)\n",
    "cli/BatchNames.h": '#include "core/io/FileStreams.h"\n#include <getopt.h>\n',
    "mainform/LoadAdFile.h": '#include "platform/Desktop.h"\n#include "mainform/Vendor.h"\n',
    "tests/tst_x.cpp": '#include "mainform/LoadAdFile.h"\n#include "cli/BatchNames.h"\n'
                       '#include "tst_x.moc"\n',
}

# name, files added or replaced, what the tool must say (nothing: it passes).
CASES = [
    ("the small tree as it is", {}, []),
    ("cli from the core", {"core/ad/Color.cpp": '#include <string>\n#include "cli/BatchNames.h"\n'},
     ['core/ad/Color.cpp:2: core may not include cli (#include "cli/BatchNames.h")']),
    ("the window from core/io", {"core/io/Load.cpp": '#include "mainform/LoadAdFile.h"\n'},
     ['core/io/Load.cpp:1: core/io may not include mainform (#include "mainform/LoadAdFile.h")']),
    ("core/io from the core", {"core/template/T.cpp": '#include "core/io/FileStreams.h"\n'},
     ['core/template/T.cpp:1: core may not include core/io (#include "core/io/FileStreams.h")']),
    ("the platform from the command line", {"cli/Main.cpp": '#include "platform/Desktop.h"\n'},
     ['cli/Main.cpp:1: cli may not include platform (#include "platform/Desktop.h")']),
    ("a test's header from a layer", {"ufuncs/U.cpp": '#include "tests/tst_x.cpp"\n'},
     ['ufuncs/U.cpp:1: ufuncs may not include tests/tst_x.cpp (#include "tests/tst_x.cpp")']),
    ("a name beside the file that reaches up", {"core/ad/B.cpp": '#include "../../cli/BatchNames.h"\n'},
     ['core/ad/B.cpp:1: core may not include cli (#include "../../cli/BatchNames.h")']),
    ("a header the build makes names its folder",
     {"core/ad/C.cpp": '#include "mainform/Vendor.h"\n'},
     ['core/ad/C.cpp:1: core may not include mainform (#include "mainform/Vendor.h")']),
    ("an include in a comment is none",
     {"core/ad/D.cpp": '// #include "cli/BatchNames.h"\n/*\n#include "cli/BatchNames.h"\n*/\n'}, []),
    ("Qt in the command line", {"cli/Q.cpp": "#include <QtCore/QString>\n"},
     ["cli/Q.cpp:1: cli may not include <QtCore/QString>: no Qt"]),
    ("Qt in the system's own folder of core/io", {"core/io/posix/Q.cpp": "#include <QFile>\n"},
     ["core/io/posix/Q.cpp:1: core/io may not include <QFile>: no Qt"]),
    ("a system call in the core", {"core/ad/S.cpp": "#include <cstring>\n#include <sys/stat.h>\n"},
     ["core/ad/S.cpp:2: core may not include <sys/stat.h>: "
      "only the C++ standard library, <emmintrin.h>"]),
    ("POSIX alone in core/io's shared files", {"core/io/M.cpp": "#include <sys/mman.h>\n"},
     ["core/io/M.cpp:1: core/io may not include <sys/mman.h>: only the C++ standard library, "
      "<fcntl.h>, <getopt.h>, <sys/stat.h>, <sys/types.h>, <unistd.h>; "
      "the rest in core/io/posix or core/io/windows"]),
    ("POSIX and Win32 in their own folders",
     {"core/io/posix/M.cpp": "#include <sys/mman.h>\n",
      "cli/windows/P.cpp": "#include <windows.h>\n"}, []),
    ("two files that include each other",
     {"core/ad/AdFile.h": '#include "core/template/ValueList.h"\n'},
     ["core/ad/AdFile.h:1: files include each other in a loop: core/ad/AdFile.h:1 -> "
      "core/template/ValueList.h:1 -> core/ad/AdFile.h"]),
    ("a file that includes itself", {"cli/Self.h": '#include <string>\n#include "cli/Self.h"\n'},
     ["cli/Self.h:2: files include each other in a loop: cli/Self.h:2 -> cli/Self.h"]),
    ("the window's design table from the web edition, and from the window",
     {"mainform/Design.h": '#include "core/ad/AdFile.h"\n#include <string_view>\n',
      "mainform/PagesLayout.cpp": '#include "mainform/Design.h"\n',
      "web/CoreBindings.cpp": '#include "mainform/Design.h"\n'}, []),
    ("the rest of the window from the web edition",
     {"web/CoreBindings.cpp": '#include "mainform/LoadAdFile.h"\n'},
     ['web/CoreBindings.cpp:1: web may not include mainform (#include "mainform/LoadAdFile.h")']),
    ("Qt in the window's design table", {"mainform/Design.h": "#include <QRect>\n"},
     ["mainform/Design.h:1: mainform/Design.h may not include <QRect>: no Qt"]),
    ("Qt but no system call in the platform",
     {"platform/FileNames.cpp": "#include <QString>\n#include <string>\n#include <dirent.h>\n"},
     ["platform/FileNames.cpp:3: platform may not include <dirent.h>: only the C++ standard "
      "library and Qt; the system's calls go through core/io"]),
    ("a link upward", {"core/io/CMakeLists.txt":
                       "add_library(bidloom_io STATIC FileStreams.h)\n"
                       "target_link_libraries(bidloom_io\n  PUBLIC bidloom_core bidloom_platform)\n"},
     ["core/io/CMakeLists.txt:2: core/io may not include platform (links bidloom_platform)"]),
]


def run(root):
    done = subprocess.run([sys.executable, TOOL, "--root", root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class CheckIncludes(unittest.TestCase):
    def test_the_tree_keeps_its_layers(self):
        status, lines = run(ROOT)
        self.assertEqual((status, lines), (0, []))

    def test_planted(self):
        for name, files, said in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in {**BASE, **files}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                status, lines = run(root)
                self.assertEqual(lines[:-1] if said else lines, said)
                self.assertEqual(status, 1 if said else 0)


if __name__ == "__main__":
    unittest.main()
