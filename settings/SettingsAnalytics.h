// The settings program's usage statistics: one page view when the dialog opens,
// and events from its controls, through the client the renderer uses too.
#pragma once

#include "AdapterTables.h"

#include <string>

// Builds the process's client (unless the statistics are off or there is no client
// id) and sends the page view "Quellmoor/Settings" with the machine's properties.
void SendSettingsPageView(const CAdapterTables& tables);
// Sends an event through the client, when there is one.
void SendSettingsEvent(const std::string& name);
