#pragma once

// What the empty section name names. The editor's windows know no section of that name; the
// command-line tool reaches the keys above the first header with it, and asks for that by name.
enum class EmptyName { Nothing, TopKeys };
