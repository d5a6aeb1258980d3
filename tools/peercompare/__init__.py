"""The rows of tools/peer-compare, one module per concern."""
