#pragma once
// Ids of the resources compiled into ratiobooks.exe (res/ratiobooks.rc). Plain #defines, because
// the resource compiler reads this file too.

#define IDR_MAINFRAME 128 // the window icon
#define IDB_LOGO 130      // the menu-bar logo, 240 x 18, light grey drawn transparent
#define IDB_LOGO_2X 132   // the same picture twice and three times the size
#define IDB_LOGO_3X 133
#define IDD_ABOUTBOX 100    // the About box
#define IDC_ABOUT_ICON 1000 // the About box's controls
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_NOTICE 1002

#define RATIOBOOKS_MANIFEST_ID 1 // CREATEPROCESS_MANIFEST_RESOURCE_ID
