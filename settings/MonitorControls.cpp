/*
 * Translates between the settings and the state of the monitor and display-mode controls. The Fill
 * and Update functions read the model and the adapter tables and return what to show; the On
 * functions take the user's choice and write it back. CurMonitor links them: it indexes the tables
 * and picks which monitor's mode values are read or written, so a monitor choice must be stored
 * before the mode controls are updated.
 */
#include "MonitorControls.h"

MonitorComboState FillMonitorCombo(const CAdapterTables& tables, CSettingsModel& model,
                                   const std::string& multiMonitorText)
{
    MonitorComboState state;
    const size_t count = tables.m_Monitors.size();
    const int current = model.GetInt("CurMonitor");
    state.BlankScreensChecked = model.GetInt("ShowBlackScreens") != 0;
    state.BlankScreensEnabled = state.Combo.Enabled = count > 1;
    for (size_t n = 0; n < count && n < tables.m_Adapters.size(); ++n) {
        if (tables.m_Adapters[n].Modes.empty())
            continue;
        // Selected is a position in the combo, while Data holds the monitor index; the two part
        // ways once a monitor without modes is skipped.
        if (static_cast<int>(n) == current)
            state.Combo.Selected = static_cast<int>(state.Combo.Items.size());
        state.Combo.Items.push_back({tables.m_Monitors[n].DisplayName, static_cast<int>(n)});
    }
    if (count >= 2 && tables.m_Adapter0Caps.NumberOfAdaptersInGroup >= 2) {
        // A copy is needed because the loop appends to Items, which could invalidate iterators
        // into it.
        const std::vector<ComboItem> plain = state.Combo.Items;
        for (const ComboItem& item : plain) {
            // Replaces the plain selection made above. With two monitors, CurMonitor 1 and
            // multi-monitor mode on, the plain items are at 0 and 1 and the others at 2 and 3, so
            // Selected goes from 1 to 3.
            if (model.GetInt("EnableMultiMonitorMode") != 0 && current == item.Data) {
                state.Combo.Selected = static_cast<int>(state.Combo.Items.size());
                state.BlankScreensEnabled = false;
            }
            state.Combo.Items.push_back(
                {ReplaceMarker(multiMonitorText, "%s", tables.m_Monitors[item.Data].DisplayName),
                 MultiMonitorItemBase + item.Data});
        }
    }
    return state;
}

// Reverses the item numbering of FillMonitorCombo: 1001 stores multi-monitor mode on with
// CurMonitor 1, and 1 stores it off with the same monitor.
bool OnMonitorSelected(CSettingsModel& model, int itemData)
{
    const bool multi = itemData >= MultiMonitorItemBase;
    model.SetInt("EnableMultiMonitorMode", multi ? 1 : 0);
    model.SetInt("CurMonitor", multi ? itemData - MultiMonitorItemBase : itemData);
    return !multi;
}

DisplayModeState UpdateDisplayModeControls(const CAdapterTables& tables, CSettingsModel& model)
{
    DisplayModeState state;
    const int n = model.GetInt("CurMonitor");
    state.UseDesktop = model.GetMonitorInt("UseDesktopRes", n) != 0;
    DWORD width = model.GetMonitorInt("ModeWidth", n);
    DWORD height = model.GetMonitorInt("ModeHeight", n);
    D3DFORMAT format = static_cast<D3DFORMAT>(model.GetMonitorInt("ModeFormat", n));
    // CurMonitor may be negative or past the table, so this is tested before m_Adapters is
    // indexed.
    const bool known = n >= 0 && static_cast<size_t>(n) < tables.m_Adapters.size();
    if (state.UseDesktop) {
        const D3DDISPLAYMODE desktop = known ? tables.m_Adapters[n].Desktop : D3DDISPLAYMODE{};
        width = desktop.Width;
        height = desktop.Height;
        format = desktop.Format;
    }
    // A negative n becomes a very large DWORD, which the lookup answers with 0. A stored mode that
    // isn't in the list also gives 0, so the largest mode is shown as selected.
    const int selected = static_cast<int>(tables.FindDisplayModeIndex(n, width, height, format));
    state.Modes.Enabled = !state.UseDesktop;
    // An unknown monitor gets an empty list with nothing selected.
    if (!known)
        return state;
    const std::vector<ModeInfo>& modes = tables.m_Adapters[n].Modes;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (static_cast<int>(i) == selected)
            state.Modes.Selected = static_cast<int>(i);
        // Every mode is added, so item position and mode index are the same here.
        state.Modes.Items.push_back(
            {std::to_string(modes[i].Width) + " x " + std::to_string(modes[i].Height), static_cast<int>(i)});
    }
    return state;
}

// Ticking returns the desktop's own mode; clearing returns SelectedMode, so the mode picked
// earlier comes back. The stored mode size and format are not touched. The box's value is stored
// even when the monitor isn't in the table, and 0 is returned then.
int OnDesktopResolutionClicked(CAdapterTables& tables, CSettingsModel& model, bool checked)
{
    const int n = model.GetInt("CurMonitor");
    model.SetInt(CSettingsModel::MonitorValueName("UseDesktopRes", n), checked ? 1 : 0);
    if (n < 0 || static_cast<size_t>(n) >= tables.m_Adapters.size())
        return 0;
    const AdapterInfo& adapter = tables.m_Adapters[n];
    return checked ? static_cast<int>(tables.FindDisplayModeIndex(n, adapter.Desktop.Width, adapter.Desktop.Height,
                                                                  adapter.Desktop.Format))
                   : static_cast<int>(adapter.SelectedMode);
}

void OnDisplayModeSelected(CAdapterTables& tables, CSettingsModel& model, int modeIndex)
{
    const int n = model.GetInt("CurMonitor");
    // A combo with nothing selected gives -1, which is ignored here along with stale indexes.
    if (n < 0 || static_cast<size_t>(n) >= tables.m_Adapters.size() || modeIndex < 0 ||
        static_cast<size_t>(modeIndex) >= tables.m_Adapters[n].Modes.size())
        return;
    tables.m_Adapters[n].SelectedMode = modeIndex;
    const ModeInfo& mode = tables.m_Adapters[n].Modes[modeIndex];
    // Width, height and format are stored together because FindDisplayModeIndex needs all three to
    // match.
    model.SetInt(CSettingsModel::MonitorValueName("ModeWidth", n), static_cast<int>(mode.Width));
    model.SetInt(CSettingsModel::MonitorValueName("ModeHeight", n), static_cast<int>(mode.Height));
    model.SetInt(CSettingsModel::MonitorValueName("ModeFormat", n), mode.Format);
}

ComboState FillAspectRatioCombo(CSettingsModel& model, std::string (*translate)(const std::string&))
{
    // Data is the stored value, not the position: Autodetect is 4 but comes last, at position 5,
    // after 21:9 with value 5.
    static const ComboItem choices[] = {
        {"5:4 (most LCDs 17-19\")", 0},      {"4:3 (CRT, most LCDs 15, 20-21\")", 1}, {"16:9 (widescreen LCDs)", 2},
        {"16:10 (most widescreen LCDs)", 3}, {"21:9 (ultra widescreen LCDs)", 5},     {"Autodetect", 4},
    };
    ComboState state;
    // A stored value that matches no choice leaves the first item selected.
    state.Selected = 0;
    const int value = model.GetInt("MonitorAspectRatio");
    for (const ComboItem& choice : choices) {
        if (choice.Data == value)
            state.Selected = static_cast<int>(state.Items.size());
        state.Items.push_back({translate(choice.Text), choice.Data});
    }
    return state;
}

// Replaces the first marker only and doesn't search the inserted value, so a monitor name
// containing "%s" stays intact. Text without the marker comes back unchanged.
std::string ReplaceMarker(const std::string& text, const std::string& marker, const std::string& value)
{
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + value + text.substr(at + marker.size());
}
