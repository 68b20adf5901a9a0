-- The four tables of the server database that the post wizard writes: one
-- row per patch, its audience filters (Perl match expressions on one
-- variable each), the old versions it applies to, and its release notes.
-- The built-in SQLite database and the tests are laid out by this file; a
-- server database of another kind has the same tables and columns.
CREATE TABLE IF NOT EXISTS orv_TLN_Patches (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SENDDATE TEXT,
  TITLE TEXT,
  PRIORITY REAL,
  FILEURL TEXT,
  NEWVERSION TEXT,
  FILESIZE INTEGER,
  COMMANDLINEARGS TEXT
);

CREATE TABLE IF NOT EXISTS orv_TLN_Filters (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PATCHID INTEGER REFERENCES orv_TLN_Patches (ID),
  MESSAGEID INTEGER,
  DESCRIPTION TEXT,
  PERLEXP TEXT
);

CREATE TABLE IF NOT EXISTS orv_TLN_OldVersionPatterns (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PATCHID INTEGER REFERENCES orv_TLN_Patches (ID),
  VERSIONPATTERN TEXT
);

CREATE TABLE IF NOT EXISTS orv_TLN_ReleaseNotes (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PRODUCTGROUP TEXT,
  ENNOTES TEXT,
  FRNOTES TEXT,
  GENOTES TEXT,
  VERSION TEXT
);
