#pragma once
// Resource ids of the toolkit tests, apart from the program's own.
#define IDB_TEST_PROGRESS_STRIP 9001
#define IDB_TEST_BUTTON_STRIP 9002
