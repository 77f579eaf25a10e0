// Identifiers of the dialog templates, controls and pictures of setup's windows: shared by
// the resource script, the windows' code and the test driver that clicks through them.
#pragma once

// Window classes of the top-level windows (the dialogs name theirs in their templates).
#define VLM_CLASS_BACKGRND L"VlmBackGrnd"
#define VLM_CLASS_INSTDLG L"VlmInstDlg"
#define VLM_CLASS_INSTPROC L"VlmInstProc"
#define VLM_CLASS_DIRSELECT L"VlmDirSelect"
#define VLM_CLASS_SEARCHFORM L"VlmSearchForm"
// The wizard's pages: child dialogs of the wizard's window.
#define VLM_CLASS_PAGE L"VlmPage"

// Dialog templates.
#define IDD_INSTDLG 100
#define IDD_PG_FIRST 101
#define IDD_PG_LICENSE 102
#define IDD_PG_TYPEINST 103
#define IDD_PG_SELCOMP 104
#define IDD_PG_PROGGRP 105
#define IDD_PG_ACTION 106
#define IDD_PG_LAST 107
#define IDD_INSTPROC 110
#define IDD_DIRSELECT 111
#define IDD_SEARCHFORM 112

// The wizard's frame.
#define IDC_IMGPANEL 1000
#define IDC_BTNPREV 1001
#define IDC_BTNNEXT 1002
#define IDC_BTNEXIT 1003
#define IDC_NBSCREENS 1004
#define IDC_BTNBEVEL 1005
// Its pages (each page dialog carries its template's number as its control id).
#define IDC_LABEL1 1101
#define IDC_LABEL2 1102
#define IDC_LICENSEMEMO 1201
#define IDC_TYPEINSTGROUP 1301
#define IDC_TYPEINSTFULL 1302
#define IDC_TYPEINSTCUSTOM 1303
#define IDC_CHECKBOX1 1304
#define IDC_GROUPBOX1 1305
#define IDC_MEMO1 1306
#define IDC_EDITSELDIR 1307
#define IDC_BTNSELDIR 1308
#define IDC_LABEL5 1401
#define IDC_COMPONENTTREE 1402
#define IDC_LABEL4 1403
#define IDC_LABEL14 1404
#define IDC_LABEL13 1405
#define IDC_LABEL15 1406
#define IDC_GROUPBOX2 1407
#define IDC_DESCRMEMO 1408
#define IDC_LABEL6 1501
#define IDC_EDFOLDER 1502
#define IDC_LABEL7 1503
#define IDC_FOLDERSLISTBOX 1504
#define IDC_UNINSTALLLABEL 1601
#define IDC_ACTGROUP 1602
#define IDC_ACTCHANGE 1603
#define IDC_ACTUNINSTALL 1604
#define IDC_LABEL8 1701
#define IDC_LASTMEMO 1702

// The progress window; its Cancel button is the dialog's IDCANCEL (2), so Escape asks too.
#define IDC_PROCESSMESLABEL 1801
#define IDC_PROGRESSBAR 1802

// The directory dialog: neither button is the dialog's OK or Cancel.
#define IDC_DIRECTORYLISTBOX1 1901
#define IDC_DRIVECOMBOBOX1 1902
#define IDC_DIRBUTTON1 1903
#define IDC_DIRBUTTON2 1904
#define IDC_DIRPROMPT 1905

// The same-named file report.
#define IDC_SEARCHMEMO 1951
#define IDC_SEARCHCONTINUE 1952
#define IDC_SEARCHABORT 1953
#define IDC_SEARCHQUIET 1954

// Pictures.
#define IDB_LEFTLOGO_NAME "LEFTLOGO"
#define IDB_BACKGROUND_NAME "BACKGROUND"
