
   
	
# Vertex 9 0 0 0
vertex 9 0 0 0
Vertex	9 0 0 0
VERTEX 9 0 0 0
Vertex   1  0.5abc   0 0
  Vertex 2 1 0 0 
	Vertex 3 0 1e0 0	
Vertex 4 0 0 1 x{a}y{b}	{c}
Vertex 5 1 1 0  }x{y z
Vertex 6 0 0 1e-40
Vertex 1 5 5 5
Vertex
Vertex 7 0 0
Vertex x5 0 0 0
Vertex 8 0 0 inf
Vertex 8 nan 0 0
Vertex 8 1e 0 0
Vertex 99999999999 0 0 0
Vertex 8 0 1e39 0
Vertex 2147483647 -1 -1 0
Vertex -2147483648 2 -1 0
Vertex 0 0 2 0
Face 1x 1 2x 3z
Face 2 2 5 3 {}
Face 3 2147483647 -2147483648 0
Face
Face 5
Face 5 {a} 1 2 3
Face 5 1 x 2
Face 5 1 3 3000000000
Face 5 1 4 9
Edge 1
Edge 1 b {a}
Edge 1 9 {a}
Edge 1 4 {a}
Edge 1 1 {a}
Edge 3 1
Corner
Corner 1 x {a}
Corner 9 1 {a}
Corner 1 7 {a}
Corner 4 1 {a}
Corner 2 1 {c=(1 2)}
