# Target trellis_bundle_restart.
