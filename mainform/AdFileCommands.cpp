#include "LoadAdFile.h"
#include "PagesDlg.h"

// Save Ad, Load Ad, New Ad and the ad file reader are being written; until then they do nothing.
void LoadAdFile(TPagesDlg&, const std::string&) {}
void TPagesDlg::btnNewAdClick() {}
void TPagesDlg::btnLoadAdClick() {}
void TPagesDlg::btnSaveAdClick() {}
