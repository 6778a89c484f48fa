// What the monitor combo, the blank-screens box and the display-mode controls show
// and store, apart from the toolkit: the dialog turns these states into widgets.
#pragma once

#include "AdapterTables.h"
#include "SettingsModel.h"

#include <string>
#include <vector>

struct ComboItem {
    std::string Text;
    int Data = 0;
};

struct ComboState {
    std::vector<ComboItem> Items;
    int Selected = -1; // item index; -1 for none
    bool Enabled = true;
};

// Item data of a multi-monitor item: this plus the master monitor's index.
constexpr int MultiMonitorItemBase = 1000;

struct MonitorComboState {
    ComboState Combo;
    bool BlankScreensEnabled = false;
    bool BlankScreensChecked = false;
};

// One item per monitor with modes (data n), then, on an adapter that drives two or
// more heads, one multi-monitor item per monitor (data 1000 + n). multiMonitorText
// is the item text with "%s" where the monitor's name goes.
MonitorComboState FillMonitorCombo(const CAdapterTables& tables, CSettingsModel& model,
                                   const std::string& multiMonitorText);
// Stores the choice; returns whether the blank-screens box is enabled.
bool OnMonitorSelected(CSettingsModel& model, int itemData);

struct DisplayModeState {
    ComboState Modes; // "1280 x 1024", data = mode index
    bool UseDesktop = false;
};
// The display mode of monitor CurMonitor; the desktop mode when it is set to use it.
DisplayModeState UpdateDisplayModeControls(const CAdapterTables& tables, CSettingsModel& model);
// The desktop-resolution box changed: stores it and returns the mode to select.
int OnDesktopResolutionClicked(CAdapterTables& tables, CSettingsModel& model, bool checked);
// A mode of monitor CurMonitor was chosen.
void OnDisplayModeSelected(CAdapterTables& tables, CSettingsModel& model, int modeIndex);

// The aspect-ratio choices with their MonitorAspectRatio values; translate maps each text.
ComboState FillAspectRatioCombo(CSettingsModel& model, std::string (*translate)(const std::string&));

// The text with "%s" replaced by the argument, without printf formatting: a
// translated text must never act as a format.
std::string ReplaceMarker(const std::string& text, const std::string& marker, const std::string& value);
