#include "PagesDlg.h"

// The window's own commands are being written; until then they do nothing.
void TPagesDlg::FormActivate() {}
bool TPagesDlg::FormHelp() { return true; }
void TPagesDlg::BtnGenAdClick() {}
void TPagesDlg::BtnViewClick() {}
void TPagesDlg::btnCloseClick() {}
void TPagesDlg::btnHelpClick() {}
void TPagesDlg::btnTitleColorClick() {}
void TPagesDlg::btnSubTitleColorClick() {}
void TPagesDlg::btnDescriptionColorClick() {}
void TPagesDlg::btnNameColorClick() {}
void TPagesDlg::btnEmailColorClick() {}
void TPagesDlg::btnHomePageColorClick() {}
void TPagesDlg::btnYourAuctionColorClick() {}
void TPagesDlg::btnBckGndColorClick() {}
void TPagesDlg::btnTemplateClick() {}
void TPagesDlg::Image1Click() {}
void TPagesDlg::StaticText2Click() {}
