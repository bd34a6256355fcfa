// The guard over every SQLite connection of the process: the SQLite ODBC
// driver uses the same libsqlite3 as the program, so an automatic extension
// registered here runs on each connection the driver opens, before any SQL.
// It turns extension loading off and installs an authorizer that denies the
// function load_extension and ATTACH and DETACH (and with them VACUUM INTO,
// which attaches its target): SQL from a schematic must not load a library
// or create or open a second database file at a path of its choice.
#pragma once

namespace pf::odbc {

// Registers the guard; later calls do nothing. Called before the first
// connection is opened. [any]
void InstallSqliteGuard();

} // namespace pf::odbc
