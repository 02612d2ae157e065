# Test binaries of the installation.
