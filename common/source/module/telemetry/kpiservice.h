#pragma once
// The telemetry service: decides for every event whether it is sent at
// once, kept in the offline store for a later upload, or dropped; runs the
// log-in with the server (environment, user log-in or creation, consent
// report); and uploads the offline store while the main save data is
// written.
//
// Consent rules: nothing is sent, no environment is fetched and no log-in
// happens unless the player has agreed to analytics. A refusal while
// logged in is reported to the server, then the offline store is
// emptied; a refusal while logged out only empties the store. Without a
// base URL (kpisettings.h) telemetry is off and every event is dropped.
//
// Threads: the main thread runs everything but SendOfflineData, which a
// main-data save job's worker runs while the main thread keeps running
// frames. The service's state sits behind a lock and is never held across
// a request; the offline store has its own lock.

#include <cstdint>
#include <functional>
#include <optional>

#include "common/source/system/telemetry/kpievent.h"

namespace Kpi {

// How one event is handled, chosen afresh for each send.
enum class DispatchMode : int32_t {
  kDrop = 0,   // no consent (or telemetry off): the builder does not run
  kSend = 1,   // logged in, consent, and the platform user is logged on
  kStore = 2,  // consent, but not logged in or the platform user is logged off
};

// Once per run (again after a soft reset it does nothing): takes the
// analytics consent from the system data.
void Initialize();
// Fetches the environment, logs the user in (or creates it) and reports
// the consent; does nothing without consent. The whole sequence waits at
// most the settings' sync budget.
void Login();
// After the consent dialogs wrote a new answer: reports it when logged
// in, logs in when it is a consent, only empties the store when it is a
// refusal while logged out.
void SyncAgreement();
// Reports the consent when logged in; a refusal empties the offline
// store; the consent flag takes the value.
void SendAgreement(bool consent);

DispatchMode ChooseDispatchMode();
using EventBuilder = std::function<std::optional<KpiNoColumnData>()>;
using EventListBuilder = std::function<std::optional<KpiEventList>()>;
// Runs the builder as the mode says: sends what it builds, stores it with
// the key's offline priority (a key of priority 0 prints a line and is
// dropped without running the builder), or drops it unbuilt.
void DispatchKpi(DispatchMode mode, int32_t eventKey, const EventBuilder& builder);
void DispatchKpi(DispatchMode mode, int32_t eventKey, const EventListBuilder& builder);

// Queues the events for the server (not confirmed).
void SendKpi(KpiEventList events);
void SendKpi(KpiNoColumnData event);
// Stamps the events with the platform time and adds them to the offline
// store as one record; nothing when the list is empty or its events'
// interface ids differ or are not positive.
void StoreOffline(KpiEventList events, int32_t priority);
void StoreOffline(KpiNoColumnData event, int32_t priority);

// Uploads stored records one by one while logged in with consent and the
// platform user logged on, for about 5 s at most. A record whose post
// fails goes back into the store and ends the upload; a stored payload
// that is not a valid event batch is dropped. True when an upload ran.
bool SendOfflineData();

bool IsInitialized();
bool IsLoggedIn();
bool HasConsent();
// Forgets the log-in, the environment and the flags (the state at the
// start of the run); the offline store is kept.
void ResetServiceState();

}  // namespace Kpi
