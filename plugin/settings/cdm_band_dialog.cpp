// Demodulation band set-up dialog. The rules (ranges, sub-band lists, combo texts, OK flags) are
// the engine's (cdm_band_rules.h); this file shows the settings and applies the rules' results.
#include "settings/cdm_band_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/view/cdm_band_rules.h"
#include "resources/cdm_band_res.h"
#include "controls/winaux.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// The dialog edits the live settings in *state as the user works; there is no separate working
// set. OK keeps them, and every other end puts the copy back.
struct CdmBandDialog {
  PluginState* state = nullptr;
  HWND parent = nullptr;
  // Positions the dialog over its parent; null leaves it where the template puts it.
  void (*place)(HWND, HWND) = nullptr;
  // Index of the table on screen, 0 to kCdmTables - 1.
  int table = 0;
  CdmBandCopy copy;      // the settings when the dialog opened
  bool filling = false;  // controls are being filled: their notifications are not edits
  bool closing = false;  // the dialog is ending: late focus changes edit nothing
};

std::string ItemText(HWND dlg, int id) {
  char buf[64] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

void SetItemText(HWND dlg, int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); }

// Selections are read back as list positions, so the combo must keep the order of texts; a sorted
// combo would break that. A selection of -1 leaves the combo without a choice.
void FillCombo(HWND dlg, int id, const std::vector<std::string>& texts, int selected) {
  HWND c = GetDlgItem(dlg, id);
  SendMessageA(c, CB_RESETCONTENT, 0, 0);
  for (const std::string& t : texts) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  SendMessageA(c, CB_SETCURSEL, WPARAM(selected), 0);
}

int ComboSelection(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }

// The sub-band combo of a band of this width, showing the stored count (OFF when not offered).
void FillSubBands(HWND dlg, int id, int32_t width, int32_t count) {
  // Only the display falls back to OFF here; the stored count is left as it is until RefitSubBands
  // or a choice by the user changes it.
  const std::vector<SubBandChoice> choices = SubBandChoices(width);
  std::vector<std::string> texts;
  for (const SubBandChoice& c : choices) texts.push_back(c.text);
  FillCombo(dlg, id, texts, SubBandIndex(choices, count));
}

// The count of the chosen sub-band entry.
int32_t ChosenSubBands(HWND dlg, int id, int32_t width) {
  // The combo holds only a position, so the list is built again to turn it into a count. The width
  // must be the one the combo was filled with, which is why an accepted width change refills the
  // combo at once. No selection gives 0.
  const std::vector<SubBandChoice> choices = SubBandChoices(width);
  const int sel = ComboSelection(dlg, id);
  return sel >= 0 && size_t(sel) < choices.size() ? choices[size_t(sel)].count : 0;
}

// After a width change: a count the new width no longer offers is dropped.
void RefitSubBands(HWND dlg, int id, int32_t width, int32_t& count) {
  // Index 0 is the OFF entry and also the answer for a count that is not offered. Counts below 2
  // are left alone, as they mean no division. A stored 4 that the new width does not offer becomes
  // 0 and the combo shows OFF.
  if (count >= 2 && SubBandIndex(SubBandChoices(width), count) == 0) count = 0;
  FillSubBands(dlg, id, width, count);
}

// Refers to the table selected at the time of the call; take it again after d.table changes.
auto& Table(CdmBandDialog& d) { return d.state->cdmBands[d.table]; }

// The sub-band combos of the table follow that table's mode, and the LF and HF combos follow the
// separate HRV mode. Call this after either mode or the table changes.
void EnableSubBandCombos(HWND dlg, CdmBandDialog& d) {
  const BOOL bands = SubBandCombosEnabled(d.state->cdmDivTrendSw[d.table]) ? TRUE : FALSE;
  for (int b = 0; b < kCdmBandsPerTable; ++b) EnableWindow(GetDlgItem(dlg, IDC_CDM_SUBBAND_FIRST + b), bands);
  const BOOL hrv = SubBandCombosEnabled(d.state->hrv.hrCdmDivTrendSw) ? TRUE : FALSE;
  EnableWindow(GetDlgItem(dlg, IDC_HRV_LF_SUBBAND), hrv);
  EnableWindow(GetDlgItem(dlg, IDC_HRV_HF_SUBBAND), hrv);
}

// Loads every band control from the selected table. It runs when the dialog opens and after each
// table change, and writes nothing to the settings.
void ShowTable(HWND dlg, CdmBandDialog& d) {
  d.filling = true;
  const CdmBand(&t)[kCdmBandsPerTable] = Table(d);
  for (int b = 0; b < kCdmBandsPerTable; ++b) {
    CheckDlgButton(dlg, IDC_CDM_ENABLE_FIRST + b, t[b].enable ? BST_CHECKED : BST_UNCHECKED);
    // One byte longer than the label, so a label that fills its whole array still ends in a zero.
    char name[sizeof t[b].label + 1] = {};
    std::memcpy(name, t[b].label, sizeof t[b].label);
    SetItemText(dlg, IDC_CDM_NAME_FIRST + b, name);
    SetItemText(dlg, IDC_CDM_CENTRE_FIRST + b, FormatHz(t[b].centre));
    SetItemText(dlg, IDC_CDM_WIDTH_FIRST + b, FormatHz(t[b].width));
    FillSubBands(dlg, IDC_CDM_SUBBAND_FIRST + b, t[b].width, t[b].divBand);
  }
  // Modes 0 to 2 are list positions. A stored mode of 5 would show entry 0, yet stays 5 until the
  // user picks a mode.
  const uint16_t mode = d.state->cdmDivTrendSw[d.table];
  SendDlgItemMessageA(dlg, IDC_CDM_DIVMODE, CB_SETCURSEL, WPARAM(mode <= 2 ? mode : 0), 0);
  EnableSubBandCombos(dlg, d);
  d.filling = false;
}

void ShowHrv(HWND dlg, CdmBandDialog& d) {
  d.filling = true;
  const HrvSettings& v = d.state->hrv;
  SetItemText(dlg, IDC_HRV_LF_MIN, FormatHz(v.lfMinFreq));
  SetItemText(dlg, IDC_HRV_LF_MAX, FormatHz(v.lfMaxFreq));
  SetItemText(dlg, IDC_HRV_HF_MIN, FormatHz(v.hfMinFreq));
  SetItemText(dlg, IDC_HRV_HF_MAX, FormatHz(v.hfMaxFreq));
  // The LF and HF bands are stored as limits, so their width is the upper minus the lower one.
  FillSubBands(dlg, IDC_HRV_LF_SUBBAND, v.lfMaxFreq - v.lfMinFreq, v.lfDivFreq);
  FillSubBands(dlg, IDC_HRV_HF_SUBBAND, v.hfMaxFreq - v.hfMinFreq, v.hfDivFreq);
  SendDlgItemMessageA(dlg, IDC_HRV_DIVMODE, CB_SETCURSEL, WPARAM(v.hrCdmDivTrendSw <= 2 ? v.hrCdmDivTrendSw : 0), 0);
  SendDlgItemMessageA(dlg, IDC_HRV_BASETIME, CB_SETCURSEL, WPARAM(BaseTimeIndex(v.rrTrendBaseTime)), 0);
  EnableSubBandCombos(dlg, d);
  d.filling = false;
}

void InitDialog(HWND dlg, CdmBandDialog& d) {
  if (d.place) d.place(dlg, d.parent);
  d.filling = true;
  // The lists must be filled before ShowTable and ShowHrv, which only select entries in them. The
  // selections given here for the modes and the baseline period are replaced by those calls.
  FillCombo(dlg, IDC_CDM_TABLE, CdmTableTexts(), d.table);
  FillCombo(dlg, IDC_CDM_DIVMODE, DivTrendModeTexts(), 0);
  FillCombo(dlg, IDC_HRV_DIVMODE, DivTrendModeTexts(), 0);
  FillCombo(dlg, IDC_HRV_BASETIME, BaseTimeTexts(), -1);
  for (int b = 0; b < kCdmBandsPerTable; ++b)
    SendDlgItemMessageA(dlg, IDC_CDM_NAME_FIRST + b, EM_LIMITTEXT, sizeof(CdmBand::label) - 1, 0);
  d.filling = false;
  ShowTable(dlg, d);
  ShowHrv(dlg, d);
}

void Beep(const FreqEdit& e) {
  if (e.beep) MessageBeep(MB_OK);
}

// An edit lost its focus: its text is taken by the rule of that field.
void CommitEdit(HWND dlg, CdmBandDialog& d, int id) {
  // Both references lead into the live settings, so each assignment below takes effect at once.
  CdmBand(&t)[kCdmBandsPerTable] = Table(d);
  HrvSettings& v = d.state->hrv;
  const std::string text = ItemText(dlg, id);
  // The texts and combos written below send notifications of their own, which OnCommand must not
  // take for edits.
  d.filling = true;
  if (id >= IDC_CDM_NAME_FIRST && id < IDC_CDM_NAME_FIRST + kCdmBandsPerTable) {
    char(&label)[sizeof(CdmBand::label)] = t[id - IDC_CDM_NAME_FIRST].label;
    std::memset(label, 0, sizeof label);
    // Copies one byte less than the array holds; the cleared last byte ends the label even when
    // the text was longer.
    std::strncpy(label, text.c_str(), sizeof label - 1);
  } else if (id >= IDC_CDM_CENTRE_FIRST && id < IDC_CDM_CENTRE_FIRST + kCdmBandsPerTable) {
    CdmBand& band = t[id - IDC_CDM_CENTRE_FIRST];
    // The rule returns both the value to keep and the text to show, and both are applied whether
    // or not the input was accepted.
    const FreqEdit e = EditCentre(text, band.centre);
    Beep(e);
    band.centre = e.value;
    SetItemText(dlg, id, e.text);
  } else if (id >= IDC_CDM_WIDTH_FIRST && id < IDC_CDM_WIDTH_FIRST + kCdmBandsPerTable) {
    const int b = id - IDC_CDM_WIDTH_FIRST;
    CdmBand& band = t[b];
    const FreqEdit e = EditWidth(text, band.width, band.centre);
    Beep(e);
    band.width = e.value;
    SetItemText(dlg, id, e.text);
    // The width is stored before the refit, so the combo and later choices from it use the same
    // width.
    if (e.accepted) RefitSubBands(dlg, IDC_CDM_SUBBAND_FIRST + b, band.width, band.divBand);
  } else if (id >= IDC_HRV_LF_MIN && id <= IDC_HRV_HF_MAX) {
    // The four limit ids are consecutive, LF before HF, so comparing with IDC_HRV_LF_MAX below
    // tells which band's sub-bands to refit.
    int32_t* field = id == IDC_HRV_LF_MIN   ? &v.lfMinFreq
                     : id == IDC_HRV_LF_MAX ? &v.lfMaxFreq
                     : id == IDC_HRV_HF_MIN ? &v.hfMinFreq
                                            : &v.hfMaxFreq;
    const FreqEdit e = EditHrvLimit(text, *field);
    Beep(e);
    *field = e.value;
    SetItemText(dlg, id, e.text);
    if (e.accepted) {
      if (id <= IDC_HRV_LF_MAX) RefitSubBands(dlg, IDC_HRV_LF_SUBBAND, v.lfMaxFreq - v.lfMinFreq, v.lfDivFreq);
      else RefitSubBands(dlg, IDC_HRV_HF_SUBBAND, v.hfMaxFreq - v.hfMinFreq, v.hfDivFreq);
    }
  }
  d.filling = false;
}

// These ranges must match the branches of CommitEdit: an edit missing here is never committed when
// it loses the focus.
bool IsEditId(int id) {
  return (id >= IDC_CDM_NAME_FIRST && id < IDC_CDM_NAME_FIRST + kCdmBandsPerTable) ||
         (id >= IDC_CDM_CENTRE_FIRST && id < IDC_CDM_CENTRE_FIRST + kCdmBandsPerTable) ||
         (id >= IDC_CDM_WIDTH_FIRST && id < IDC_CDM_WIDTH_FIRST + kCdmBandsPerTable) ||
         (id >= IDC_HRV_LF_MIN && id <= IDC_HRV_HF_MAX);
}

void OnSelection(HWND dlg, CdmBandDialog& d, int id) {
  const int sel = ComboSelection(dlg, id);
  if (sel < 0) return;
  HrvSettings& v = d.state->hrv;
  if (id == IDC_CDM_TABLE) {
    // An edit that had the focus was committed to the old table when this combo took the focus, so
    // reloading the controls loses no input.
    d.table = sel < kCdmTables ? sel : 0;
    ShowTable(dlg, d);
  } else if (id == IDC_CDM_DIVMODE) {
    // The list position is stored as the mode itself, so the order of the mode texts is part of
    // the settings' meaning.
    d.state->cdmDivTrendSw[d.table] = uint16_t(sel);
    EnableSubBandCombos(dlg, d);
  } else if (id == IDC_HRV_DIVMODE) {
    v.hrCdmDivTrendSw = uint16_t(sel);
    EnableSubBandCombos(dlg, d);
  } else if (id >= IDC_CDM_SUBBAND_FIRST && id < IDC_CDM_SUBBAND_FIRST + kCdmBandsPerTable) {
    CdmBand& band = Table(d)[id - IDC_CDM_SUBBAND_FIRST];
    band.divBand = ChosenSubBands(dlg, id, band.width);
  } else if (id == IDC_HRV_LF_SUBBAND) {
    v.lfDivFreq = ChosenSubBands(dlg, id, v.lfMaxFreq - v.lfMinFreq);
  } else if (id == IDC_HRV_HF_SUBBAND) {
    v.hfDivFreq = ChosenSubBands(dlg, id, v.hfMaxFreq - v.hfMinFreq);
  } else if (id == IDC_HRV_BASETIME) {
    // The list positions must match the entries of BaseTimeSeconds; a position beyond them changes
    // nothing.
    if (size_t(sel) < BaseTimeSeconds().size()) v.rrTrendBaseTime = BaseTimeSeconds()[size_t(sel)];
  }
}

// Undoes all edits in one step. A further setting edited by this dialog must also be added to
// CdmBandCopy, to this function and to the copying in RunCdmBandDialogFrom, or Cancel would keep
// its change.
void RestoreCopy(CdmBandDialog& d) {
  PluginState& s = *d.state;
  std::memcpy(s.cdmBands, d.copy.bands, sizeof s.cdmBands);
  std::memcpy(s.cdmDivTrendSw, d.copy.divTrendSw, sizeof s.cdmDivTrendSw);
  s.hrv = d.copy.hrv;
}

void End(HWND dlg, CdmBandDialog& d, int result) {
  // Set before anything else: closing the window moves the focus, and a late EN_KILLFOCUS would
  // write the edit's text into settings that have just been restored.
  d.closing = true;
  if (result == IDOK) {
    // Enter takes the focused edit as leaving it would.
    HWND focus = GetFocus();
    // Called directly, since OnCommand turns edits away once closing is set. GetParent makes sure
    // the focused control belongs to this dialog, as its id alone could match one in another
    // window.
    if (focus && GetParent(focus) == dlg && IsEditId(GetDlgCtrlID(focus))) CommitEdit(dlg, d, GetDlgCtrlID(focus));
    // Done after the last edit is committed, and only on OK.
    ApplyCdmShowFlags(d.state->cdmBands);
  } else {
    RestoreCopy(d);
  }
  EndDialog(dlg, result);
}

INT_PTR OnCommand(HWND dlg, CdmBandDialog& d, WPARAM wp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  // Checked before the filling and closing flags, so those never block the two buttons.
  if (id == IDOK || id == IDCANCEL) {
    if (code == BN_CLICKED) End(dlg, d, id);
    return TRUE;
  }
  if (d.filling || d.closing) return FALSE;
  if (code == EN_KILLFOCUS && IsEditId(id)) {
    CommitEdit(dlg, d, id);
    return TRUE;
  }
  if (code == BN_CLICKED && id >= IDC_CDM_ENABLE_FIRST && id < IDC_CDM_ENABLE_FIRST + kCdmBandsPerTable) {
    Table(d)[id - IDC_CDM_ENABLE_FIRST].enable = IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0;
    return TRUE;
  }
  if (code == CBN_SELCHANGE) {
    OnSelection(dlg, d, id);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK CdmBandDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = reinterpret_cast<CdmBandDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitDialog(dlg, *reinterpret_cast<CdmBandDialog*>(lp));
      return TRUE;
    }
    // Messages that come before WM_INITDIALOG have no dialog data yet and get the default
    // handling.
    if (!d) return FALSE;
    if (msg == WM_COMMAND) return OnCommand(dlg, *d, wp);
    if (msg == WM_CLOSE) {
      End(dlg, *d, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  } catch (...) {
    // A failed step ends the dialog with the settings it opened with.
    if (d && !d->closing) End(dlg, *d, IDCANCEL);
    return TRUE;
  }
}

}  // namespace

// Runs the dialog modally and returns IDOK or IDCANCEL. The templates come from the module passed
// in, and a table number out of range opens the first table.
int RunCdmBandDialogFrom(HINSTANCE templates, HWND parent, PluginState& s, int table,
                         void (*place)(HWND dialog, HWND parent)) {
  CdmBandDialog d;
  d.state = &s;
  d.parent = parent;
  d.place = place;
  d.table = table >= 0 && table < kCdmTables ? table : 0;
  // The copy has to be taken before the dialog opens, because the dialog changes the settings
  // directly.
  std::memcpy(d.copy.bands, s.cdmBands, sizeof d.copy.bands);
  std::memcpy(d.copy.divTrendSw, s.cdmDivTrendSw, sizeof d.copy.divTrendSw);
  d.copy.hrv = s.hrv;
  const INT_PTR r = DialogBoxParamA(templates, "FREQCDMBANDSETUP", parent, CdmBandDialogProc,
                                    reinterpret_cast<LPARAM>(&d));
  // IDOK comes only from End, which has by then committed the focused edit and applied the show
  // flags.
  if (r == IDOK) return IDOK;
  if (!d.closing) RestoreCopy(d);  // the dialog could not be shown or ended otherwise
  return IDCANCEL;
}

// The usual entry: templates from the plugin's own module, placed by PlaceOverParent.
int RunCdmBandDialog(HWND parent, PluginState& s, int table) {
  return RunCdmBandDialogFrom(g_module, parent, s, table, PlaceOverParent);
}

}  // namespace vexa
