// Identifiers of the launcher's dialog templates and controls: shared by the resource
// script, the window's code and the test driver.
#pragma once

#define VLM_CLASS_LAUNCHER L"VlmLauncher"
#define VLM_CLASS_SCROLLBOX L"VlmScrollBox"

#define IDD_LAUNCHER 100
#define IDD_SCROLLBOX1 101

#define IDC_PANEL1 1000
#define IDC_SCROLLBOX1 1001
// The menu's buttons, in file order.
#define IDC_FIRSTBUTTON 2000
