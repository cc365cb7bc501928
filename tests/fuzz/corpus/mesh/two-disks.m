Vertex 1 0 0 0
Vertex 2 1 0 0
Vertex 3 0 1 0
Face 1 1 2 3
Vertex 11 10 0 0
Vertex 12 11 0 0
Vertex 13 10 1 0
Face 2 11 12 13
