// Resource ids: icons, string table.
#pragma once

#define IDI_MAIN                        128

// String table
#define IDS_PRODUCT_NAME                128
#define IDS_NOT_RESPONDING              153
#define IDS_CANNOT_OPEN_FOR_READING     154
#define IDS_CANNOT_OPEN_FOR_WRITING     160
#define IDS_FIREWALL_NEEDS_ADMIN        175
#define IDS_PAYLOAD_DAMAGED             531
#define IDS_BAD_COMMAND_LINE            546
#define IDS_HOURS                       629
#define IDS_DAYS                        639
