// SPDX-License-Identifier: MIT
// Placeholder for a folder whose units have not been written yet.
